// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds of the sound-server tests: libpipewire
// is initialised once per process and never deinitialised (other users in the
// process may still hold it), and its plugins, PipeWire's JACK layer and
// libpulse keep per-process tables to the end, outside this program's reach.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdb-5.3.so\n"
           "leak:libpipewire-0.3.so\n"
           "leak:libspa-\n"
           "leak:pipewire-0.3/jack/libjack.so\n"
           "leak:libpulse\n";
}
