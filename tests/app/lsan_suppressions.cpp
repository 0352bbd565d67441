// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds: fontconfig keeps a few allocations of
// Qt's font database to the end of the process, and the JACK client library
// (the clocked tests) its metadata database (Berkeley DB), and under GTK's
// platform theme GLib and D-Bus keep theirs, and hamlib some buffers of each
// radio it opened: all outside this program's reach.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdb-5.3.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libhamlib.so\n"; }
