// Race checking in ThreadSanitizer builds: Qt is not built for it, so the
// hand-over of work to Qt's own thread pool (used to draw large images in
// parallel) goes through locks the checker cannot see, and the memory that Qt
// copies, allocates and frees in those threads shows up as races. Calls that
// Qt makes into the checked runtime are not checked; this program's own
// accesses still are.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n";
}
