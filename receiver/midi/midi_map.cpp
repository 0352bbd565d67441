// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/midi/midi_map.h"

#include <charconv>
#include <iterator>
#include <sstream>

namespace vortane {

namespace {

// Binds MIDI controls to target names, turns events of bound controls into actions, and reads and
// writes the bindings as text. find() supplies the binding that take() needs; take() keeps the
// last value of each absolute controller in last_, and bind(), unbind() and clear() drop it so a
// new binding starts without history. Names and KnobEncoding values are converted by index, so
// this array must stay in the enum's order.
constexpr const char* kEncodingNames[] = {"absolute", "twos-complement", "offset-64", "sign-bit"};

// The number must fill the whole text, so "7x" and an empty text fail. A number out of range may
// already be in out, so use it only when this returns true.
bool read_int(std::string_view text, int min, int max, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size() && out >= min && out <= max;
}

// "cc 1/7" or "note 16/127" as two words.
std::optional<MidiSource> read_source(std::string_view kind, std::string_view where) {
    MidiSource s;
    if (kind == "cc") {
        s.kind = MidiSource::control;
    } else if (kind == "note") {
        s.kind = MidiSource::note;
    } else {
        return std::nullopt;
    }
    const size_t slash = where.find('/');
    int channel = 0, number = 0;
    if (slash == std::string_view::npos || !read_int(where.substr(0, slash), 1, 16, channel) ||
        !read_int(where.substr(slash + 1), 0, 127, number)) {
        return std::nullopt;
    }
    s.channel = static_cast<uint8_t>(channel - 1);
    s.number = static_cast<uint8_t>(number);
    return s;
}

}  // namespace

std::span<const char* const> knob_encoding_names() { return kEncodingNames; }

std::optional<KnobEncoding> knob_encoding_named(std::string_view name) {
    for (size_t i = 0; i < std::size(kEncodingNames); ++i) {
        if (name == kEncodingNames[i]) return static_cast<KnobEncoding>(i);
    }
    return std::nullopt;
}

// Under twos_complement 125 gives -3, under offset64 70 gives +6, under sign_bit 67 gives -3. The
// value is promoted to int, so the subtractions can go below zero.
int32_t relative_steps(KnobEncoding encoding, uint8_t value) {
    value &= 0x7F;
    switch (encoding) {
        case KnobEncoding::absolute: return 0;
        case KnobEncoding::twos_complement: return value < 64 ? value : value - 128;
        case KnobEncoding::offset64: return value - 64;
        case KnobEncoding::sign_bit: return (value & 0x40) != 0 ? -(value & 0x3F) : value;
    }
    return 0;
}

const MidiBinding* MidiMap::find(const MidiSource& source) const {
    const auto it = bindings_.find(source);
    return it == bindings_.end() ? nullptr : &it->second;
}

MidiAction MidiMap::take(const MidiBinding& binding, const MidiEvent& event) {
    if (is_note(event)) {
        if (!is_press(event)) return {};
        return {MidiAction::press, event.data2, true};
    }
    if (binding.encoding != KnobEncoding::absolute) {
        const int32_t steps = relative_steps(binding.encoding, event.data2);
        if (steps == 0) return {};
        return {MidiAction::steps, steps, false};
    }
    const auto [it, first] = last_.try_emplace(binding.source, uint8_t{0});
    // Only the crossing counts: values 0, 127, 127, 0, 127 press at the second and the fifth. A
    // first value of 64 or more also presses.
    const bool pressed = event.data2 >= 64 && (first || it->second < 64);
    it->second = event.data2;
    return {MidiAction::position, event.data2, pressed};
}

void MidiMap::bind(const MidiBinding& binding) {
    bindings_[binding.source] = binding;
    last_.erase(binding.source);
}

bool MidiMap::unbind(const MidiSource& source) {
    last_.erase(source);
    return bindings_.erase(source) != 0;
}

std::vector<MidiBinding> MidiMap::bindings() const {
    std::vector<MidiBinding> out;
    for (const auto& [source, binding] : bindings_) out.push_back(binding);
    return out;
}

std::string MidiMap::to_text() const {
    std::string text;
    for (const auto& [source, b] : bindings_) {
        text += source_text(source) + " " + b.target;
        // Notes have no encoding to write; load_text() reads a missing one as absolute. Fields are
        // parted by spaces, so a target must be a single word to be read back.
        if (source.kind == MidiSource::control) {
            text += " ";
            text += kEncodingNames[static_cast<size_t>(b.encoding)];
        }
        text += "\n";
    }
    return text;
}

void MidiMap::load_text(std::string_view text, std::vector<std::string>& notes,
                        bool (*accept_target)(std::string_view)) {
    clear();
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in a note matches the line in the text.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos || line.front() == '#') continue;
        std::istringstream words(line);
        std::string kind, where, target, encoding, extra;
        // Missing words stay empty, and a fifth word lands in extra, which rejects the line.
        words >> kind >> where >> target >> encoding >> extra;
        const auto source = read_source(kind, where);
        std::optional<KnobEncoding> enc = KnobEncoding::absolute;
        if (!encoding.empty()) enc = knob_encoding_named(encoding);
        if (!source || target.empty() || !enc || !extra.empty() ||
            (accept_target != nullptr && !accept_target(target))) {
            notes.push_back("MIDI mapping line " + std::to_string(number) + " '" + line + "' unreadable: left out");
            continue;
        }
        // If a control appears twice, the later line wins.
        bind({*source, target, *enc});
    }
}

}  // namespace vortane
