// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds: hamlib keeps its table of radio models
// and a few buffers of each opened radio to the end of the process, outside
// this program's reach.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libhamlib.so\n"; }
