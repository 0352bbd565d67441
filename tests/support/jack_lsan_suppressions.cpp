// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds: the JACK client library opens its
// metadata database (Berkeley DB) once per process and keeps that memory to
// the end, outside this program's reach.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb-5.3.so\n"; }
