// SPDX-License-Identifier: GPL-3.0-or-later
// Leak checking in sanitizer builds: when a JACK server goes away, the MIDI
// input and the test's sender let their clients go without closing them (a
// close on a server that has gone crashes libjack), and the JACK client
// library keeps its metadata database to the end of the process.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdb-5.3.so\nleak:MidiInput::connect\nleak:jack_ringbuffer_create\n";
}
