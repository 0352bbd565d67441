// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Events from the MIDI library's thread (JACK's process thread for JACK
// MIDI) to the side that applies them: one writer, one reader, a fixed ring
// of slots. push() never allocates, locks or waits; when the reader has
// fallen a whole ring behind the new event is dropped and counted.
#include "dsp/spsc_queue.h"
#include "receiver/midi/midi_event.h"

namespace vortane {

inline constexpr size_t kMidiEventSlots = 1024;
using MidiEventQueue = SpscQueue<MidiEvent, kMidiEventSlots>;

}  // namespace vortane
