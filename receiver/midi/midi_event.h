// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One MIDI channel message as the controller sent it, and the control it
// came from (a controller number or a note on a channel).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vortane {

struct MidiEvent {
    uint8_t status = 0;  // 0xB0..0xBF control change, 0x90.. note on, 0x80.. note off
    uint8_t data1 = 0;   // controller or note number
    uint8_t data2 = 0;   // value or velocity
    int64_t at_ns = 0;   // steady clock when it arrived
};

// The message types a mapping knows; everything else (clock, sysex, pitch
// bend, aftertouch) is dropped where it arrives.
std::optional<MidiEvent> read_midi_message(const unsigned char* bytes, size_t size, int64_t at_ns);

struct MidiSource {
    enum Kind : uint8_t { control, note } kind = control;
    uint8_t channel = 0;  // 0..15
    uint8_t number = 0;   // 0..127
    auto operator<=>(const MidiSource&) const = default;
};

MidiSource source_of(const MidiEvent& event);

// A note on with velocity 0 is a note off, as running status sends it.
bool is_press(const MidiEvent& event);
bool is_note(const MidiEvent& event);

// "cc 1/7", "note 1/36": channels counted from 1 as controllers label them.
std::string source_text(const MidiSource& source);

}  // namespace vortane
