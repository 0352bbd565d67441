// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/midi_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "receiver/receiver.h"

namespace vortane {

namespace {

// Applies MIDI events to the receiver's options and filter presets and keeps the mapping in a
// file. The constructor opens the port the option names and follows its changes; poll() drains the
// input's queue, and each event either names the control heard while learning or goes through the
// map to apply(), which sets the receiver. bind() needs a control heard first. Edits to the map
// are stored by keep(), which does nothing until keep_in() has given a path.
constexpr std::string_view kPresetPrefix = "preset:";

// Null covers both an unknown name and a text option, which no knob or button can set.
const OptionRow* target_row(std::string_view target) {
    const OptionRow* row = option_named(target);
    return row != nullptr && row->kind != OptionKind::text ? row : nullptr;
}

std::optional<int32_t> target_preset(std::string_view target) {
    if (target.substr(0, kPresetPrefix.size()) != kPresetPrefix) return std::nullopt;
    return filter_index(target.substr(kPresetPrefix.size()));
}

// One step of a relative encoder: 1, or about 1/400 of a wide range (10 Hz
// of pitch), so a turn of a few dozen steps crosses a useful span.
int32_t step_of(const OptionRow& row) {
    const int32_t range = row.max - row.min;
    // A range of 4000 gives steps of 10; a range of 128 rounds to 0, which the max lifts to 1.
    return range <= 127 ? 1 : std::max<int32_t>(1, static_cast<int32_t>(std::lround(range / 400.0)));
}

}  // namespace

MidiControl::MidiControl(Receiver& receiver, MidiSystem system) : receiver_(receiver), input_(system) {
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind == ReceiverChange::option && change.index == static_cast<int32_t>(Option::midi_port)) {
            follow_port();
        }
    });
    follow_port();
}

MidiControl::~MidiControl() {
    // The observer captured this, so it is removed before the members go.
    receiver_.forget(observer_);
    input_.close();
}

bool MidiControl::known_target(std::string_view target) {
    return target_row(target) != nullptr || target_preset(target).has_value();
}

void MidiControl::follow_port() {
    const std::string& port = receiver_.text(Option::midi_port);
    input_.close();
    if (port.empty()) {
        status_ = "MIDI off";
    } else if (input_.open(port)) {
        status_ = input_.source().empty() ? "MIDI: " + input_.port_name() + " (connect a controller to it)"
                                          : "MIDI: " + input_.source();
    } else {
        status_ = "MIDI: " + input_.problem();
    }
    changed();
}

int MidiControl::poll() {
    // close() clears both conditions, so the loss is reported once; events already queued are
    // still taken below.
    if (input_.is_open() && input_.server_gone()) {
        input_.close();
        status_ = "MIDI: the JACK server has gone (\u21bb tries again)";
        changed();
    }
    int taken = 0;
    MidiEvent event;
    while (input_.events().pop(event)) {
        ++taken;
        const MidiSource source = source_of(event);
        // While learning, events are not applied, so moving a control to name it leaves the
        // receiver alone.
        if (learning_) {
            // A note off follows every press: the press names the button.
            if (is_note(event) && !is_press(event)) continue;
            // A turning knob sends many messages from one source; only a new source is announced.
            if (heard_ != source) {
                heard_ = source;
                changed();
            }
            continue;
        }
        if (const MidiBinding* binding = map_.find(source)) apply(*binding, map_.take(*binding, event));
    }
    return taken;
}

void MidiControl::apply(const MidiBinding& binding, const MidiAction& action) {
    if (action.kind == MidiAction::none) return;
    if (const auto preset = target_preset(binding.target)) {
        // Steps from a relative encoder never carry pressed, so they do not select a preset.
        if (action.pressed) receiver_.set(Option::filter, *preset);
        return;
    }
    const OptionRow* row = target_row(binding.target);
    if (row == nullptr) return;
    const int32_t now = receiver_.value(row->id);
    if (row->kind == OptionKind::toggle) {
        if (action.pressed) receiver_.set(row->id, now != 0 ? 0 : 1);
        // The direction decides, not the count: up switches on, down switches off.
        if (action.kind == MidiAction::steps) receiver_.set(row->id, action.amount > 0 ? 1 : 0);
        return;
    }
    int32_t value = now;
    if (action.kind == MidiAction::position) {
        // Position 0 gives min and 127 gives max; with a row of 300..1100, position 64 adds 403
        // and gives 703.
        value = row->min + static_cast<int32_t>(std::lround(action.amount * double(row->max - row->min) / 127.0));
    } else if (action.kind == MidiAction::steps) {
        // Computed in 64 bits so the sum cannot overflow before the clamp. Rows that are not
        // numbers move by one value per step.
        const int64_t moved = int64_t{now} + int64_t{action.amount} * (row->kind == OptionKind::number ? step_of(*row) : 1);
        value = static_cast<int32_t>(std::clamp<int64_t>(moved, row->min, row->max));
    } else {
        return;  // a note on a number row: nothing to set
    }
    // Neighbouring positions can round to the same value, which is then not set again.
    if (value != now) receiver_.set(row->id, value);
}

void MidiControl::set_learning(bool on) {
    if (learning_ == on) return;
    learning_ = on;
    heard_.reset();
    changed();
}

// A note is stored as absolute whatever encoding is passed. The heard control is used up, so the
// next bind() needs another event, while learning stays as it was.
bool MidiControl::bind(std::string_view target, KnobEncoding encoding) {
    if (!heard_ || !known_target(target)) return false;
    map_.bind({*heard_, std::string(target), heard_->kind == MidiSource::note ? KnobEncoding::absolute : encoding});
    heard_.reset();
    keep();
    changed();
    return true;
}

bool MidiControl::unbind(const MidiSource& source) {
    if (!map_.unbind(source)) return false;
    keep();
    changed();
    return true;
}

void MidiControl::clear() {
    map_.clear();
    heard_.reset();
    keep();
    changed();
}

void MidiControl::keep_in(std::string path) {
    path_ = std::move(path);
    notes_.clear();
    std::ifstream file(path_);
    // A file that cannot be opened means an empty map, without a note.
    if (!file) {
        map_.clear();
    } else {
        std::stringstream text;
        text << file.rdbuf();
        map_.load_text(text.str(), notes_, [](std::string_view t) { return known_target(t); });
    }
    changed();
}

void MidiControl::keep() {
    if (path_.empty()) return;
    // Written beside and renamed over, so an end in between never leaves half a file.
    const std::string temporary = path_ + ".new";
    std::error_code ignored;  // a folder that cannot be made shows as a file that cannot be written
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "# Vortane's MIDI mappings: cc|note CHANNEL/NUMBER TARGET [ENCODING]\n" << map_.to_text();
        // The stream remembers a failed open or write, so this one check covers both, and the
        // existing file stays untouched. The block closes the new file before it is renamed.
        if (!file.flush()) {
            notes_.push_back("MIDI mappings not kept: cannot write " + temporary);
            return;
        }
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        notes_.push_back("MIDI mappings not kept: cannot replace " + path_);
    }
}

void MidiControl::changed() {
    if (changed_) changed_();
}

}  // namespace vortane
