// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which control of a MIDI controller drives which target, and what one of
// its messages asks for. A target is a name the map does not interpret (the
// receiver's driver gives names their meaning). Knobs send either their
// position (absolute) or steps from endless encoders in one of the three
// common relative forms; buttons send notes, or controller values that jump
// between 0 and 127.
//
// Kept as text, one binding a line: "cc 1/7 volume absolute", "note 1/36 nr2".
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/midi/midi_event.h"

namespace vortane {

enum class KnobEncoding : uint8_t {
    absolute,  // the position, 0..127
    twos_complement,  // 1..63 up, 127..65 down (127 = -1)
    offset64,  // 64 = no move: 65 = +1, 63 = -1
    sign_bit,  // bit 6 is the sign: 1 = +1, 65 = -1
};
std::span<const char* const> knob_encoding_names();  // "absolute", "twos-complement", "offset-64", "sign-bit"
std::optional<KnobEncoding> knob_encoding_named(std::string_view name);

// The steps a relative encoder's value stands for (0 for no move).
int32_t relative_steps(KnobEncoding encoding, uint8_t value);

struct MidiBinding {
    MidiSource source;
    std::string target;
    KnobEncoding encoding = KnobEncoding::absolute;
    bool operator==(const MidiBinding&) const = default;
};

// What an event asks of its target.
struct MidiAction {
    enum Kind { none, position, steps, press } kind = none;
    int32_t amount = 0;  // the position 0..127 or the signed steps
    // A button went down: a note on, or a controller value crossing up past
    // 63 (a button sending 127 while held and 0 on release).
    bool pressed = false;
};

class MidiMap {
public:
    // The binding of the event's control, or null.
    const MidiBinding* find(const MidiSource& source) const;
    // What the event asks of its bound target; remembers a controller's last
    // value, so a button on a controller number presses once per push.
    MidiAction take(const MidiBinding& binding, const MidiEvent& event);

    // Binds a control, replacing what it drove before.
    void bind(const MidiBinding& binding);
    bool unbind(const MidiSource& source);
    void clear() { bindings_.clear(); last_.clear(); }
    std::vector<MidiBinding> bindings() const;
    bool empty() const { return bindings_.empty(); }

    std::string to_text() const;
    // Replaces the map with the bindings the text holds; notes name the lines
    // that could not be read. accept_target says which target names are known.
    void load_text(std::string_view text, std::vector<std::string>& notes,
                   bool (*accept_target)(std::string_view) = nullptr);

private:
    std::map<MidiSource, MidiBinding> bindings_;
    std::map<MidiSource, uint8_t> last_;
};

}  // namespace vortane
