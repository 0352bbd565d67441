// SPDX-License-Identifier: GPL-3.0-or-later
// Race checking in sanitizer builds of the sound-server tests: the test's
// probe is a JACK client through PipeWire's JACK layer, whose port buffers
// PipeWire hands from one cycle to the next through its own signalling,
// which the checker cannot see. Only races with the probe's side and inside
// that layer are left out; the streams under test are checked in full.
// libpulse's own mutexes are made and locked inside the uninstrumented
// library, where the checker sees a reused block but not its locking.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:vortane::test::JackProbe::on_process\n"
           "race:pipewire-0.3/jack/libjack.so\n"
           "race:libpulsecommon-16.1.so\n";
}
