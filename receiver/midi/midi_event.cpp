// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/midi/midi_event.h"

namespace vortane {

// Reduces raw MIDI bytes to note and controller messages, and reads the type from the high half of
// the status byte and the channel from the low half.
std::optional<MidiEvent> read_midi_message(const unsigned char* bytes, size_t size, int64_t at_ns) {
    if (size < 3) return std::nullopt;
    const uint8_t type = bytes[0] & 0xF0;
    if (type != 0xB0 && type != 0x90 && type != 0x80) return std::nullopt;
    // Data bytes keep bit 7 clear, so both values that pass lie in 0..127.
    if ((bytes[1] | bytes[2]) & 0x80) return std::nullopt;
    return MidiEvent{bytes[0], bytes[1], bytes[2], at_ns};
}

bool is_note(const MidiEvent& event) {
    const uint8_t type = event.status & 0xF0;
    return type == 0x90 || type == 0x80;
}

// Status 0x93 or 0x83 with data1 36 gives note, channel 3, number 36, so press and release share
// one source.
MidiSource source_of(const MidiEvent& event) {
    return {is_note(event) ? MidiSource::note : MidiSource::control, static_cast<uint8_t>(event.status & 0x0F),
            event.data1};
}

bool is_press(const MidiEvent& event) { return (event.status & 0xF0) == 0x90 && event.data2 > 0; }

std::string source_text(const MidiSource& source) {
    return std::string(source.kind == MidiSource::note ? "note " : "cc ") + std::to_string(source.channel + 1) + "/" +
           std::to_string(source.number);
}

}  // namespace vortane
