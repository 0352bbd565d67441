// SPDX-License-Identifier: GPL-3.0-or-later
// Race checking in sanitizer builds: the test's probe client and the program's
// JACK client share port buffers that the JACK server hands from one client's
// cycle to the next through its own inter-process signals, which the checker
// cannot see. Only races with the probe's side are left out.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:vortane::test::JackProbe::on_process\n"; }
