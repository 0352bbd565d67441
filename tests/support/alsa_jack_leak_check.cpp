// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds, for the tests on ALSA's JACK plug-in: the
// plug-in was seen to leave allocations behind, and ALSA unloads it before
// the checker reports, so no suppression can name it (its frames have no
// module by then). Leak checking is off for these tests only; ASan's other
// checks stay on.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
