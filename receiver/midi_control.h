// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI knobs and buttons as a driver of the receiver model: events from the
// MIDI input are applied through the model's set(), as a user's hand on the
// window's controls would. The port follows the model's "midi" row (kept
// with the settings); the mappings are kept in a file of their own beside
// them, since they belong to the controller in use, not to a band or mode.
//
// A target is the name of a switch, number or choice row of the option table
// ("volume", "nr2", "pitch"), or "preset:NAME" for a filter button. Absolute
// knobs span the row's range; relative encoders step it (steps of 1, or of
// about 1/400 of a wide range); buttons toggle switches and press presets.
//
// Learn: while learning, events are not applied; the control last moved is
// held until bind() gives it a target (the window: a click on a control).
//
// User-interface thread only, but for the input's own callback.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/midi/midi_input.h"
#include "receiver/midi/midi_map.h"

namespace vortane {

class Receiver;

class MidiControl {
public:
    explicit MidiControl(Receiver& receiver, MidiSystem system = default_midi_system());
    ~MidiControl();
    MidiControl(const MidiControl&) = delete;
    MidiControl& operator=(const MidiControl&) = delete;

    // Reads the mappings kept in path and keeps every later change there.
    // Lines that cannot be read are left out, with a note.
    void keep_in(std::string path);
    const std::vector<std::string>& notes() const { return notes_; }

    // Applies every event waiting (none while learning: the control moved is
    // held); the number of events taken.
    int poll();

    void set_learning(bool on);
    bool learning() const { return learning_; }
    // The control moved last while learning.
    std::optional<MidiSource> heard() const { return heard_; }
    // Binds the control heard to target (knobs with encoding); false, and no
    // change, when nothing was heard or the target is unknown.
    bool bind(std::string_view target, KnobEncoding encoding);
    bool unbind(const MidiSource& source);
    void clear();
    const MidiMap& map() const { return map_; }

    static bool known_target(std::string_view target);

    // The controllers that can be chosen, and the line for the window:
    // what is connected, or why not.
    std::vector<std::string> sources() { return input_.sources(); }
    const std::string& status() const { return status_; }
    // Tries the port of the "midi" row again (a controller plugged in, a
    // JACK server started or restarted since).
    void reopen() { follow_port(); }
    MidiInput& input() { return input_; }

    // Called after the port, the learning state, the heard control or the
    // mappings changed.
    void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void follow_port();
    void apply(const MidiBinding& binding, const MidiAction& action);
    void keep();
    void changed();

    Receiver& receiver_;
    MidiInput input_;
    MidiMap map_;
    int observer_ = 0;
    bool learning_ = false;
    std::optional<MidiSource> heard_;
    std::string path_;
    std::vector<std::string> notes_;
    std::string status_;
    std::function<void()> changed_;
};

}  // namespace vortane
