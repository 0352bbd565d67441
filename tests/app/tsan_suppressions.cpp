// SPDX-License-Identifier: GPL-3.0-or-later
// Race checking in ThreadSanitizer builds: Qt is not built for it, so the
// hand-over of work to Qt's own thread pool (used to draw large images in
// parallel) goes through locks the checker cannot see, and the memory that Qt
// copies, allocates and frees in those threads shows up as races. Calls that
// Qt makes into the checked runtime are not checked; this program's own
// accesses still are.
//
// Naming the pool's frames instead does not work with Debian's Qt: its
// libraries are stripped, so the pool threads' frames show as <null> and only
// the libraries can be named (QRunnable::create alone left races in QtGui's and
// QtCore's pool work; QThread::start in the pool threads' creation stacks is
// not matched by the checker).
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           // The probe client and the program's JACK client hand port buffers
           // on through the JACK server's own inter-process signals.
           "race:vortane::test::JackProbe::on_process\n";
}
