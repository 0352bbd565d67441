// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds: fontconfig keeps a few allocations of
// Qt's font database to the end of the process, and the JACK client library
// (the clocked tests) its metadata database (Berkeley DB), both outside this
// program's reach.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdb-5.3.so\n"; }
