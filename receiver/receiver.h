// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receiver model: the one front door to the receiver. It holds every
// value a user can set (one row each, see receiver_options.h), applies a
// change to the signal path and the filter, and tells its observers. The
// window, the command line, kept settings, profiles and any other control
// set values here and show what the observers report; none of them touches
// the signal path.
//
// The filter panel's own controls (the filter buttons, the width and edge
// bars, the pitch and averaging boxes) are held here as the panel holds them:
// the filter mode control works on the model's copy, and the window mirrors
// it. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/filter_mode_control.h"
#include "engine/notch_list.h"
#include "engine/recorder.h"
#include "radio/radio_link.h"
#include "receiver/band_feed.h"
#include "receiver/receiver_options.h"
#include "receiver/receiver_values.h"

namespace vortane {

struct Engine;
class ModelControlView;
class AudioView;
struct SpectrumPicture;

// Makes SIGTERM, SIGHUP and SIGINT finish every recording under its name,
// then calls `then` with the signal (on a thread of its own). Call once from
// main, before other threads start.
void finish_recordings_then(std::function<void(int signal)> then);

// What changed, for the observers.
struct ReceiverChange {
    enum Kind { option, label, bar, box, notches, radio, zero_beat } kind;
    int32_t index = 0;  // the Option, ControlLabel, ControlBar or ControlBox
};

class Receiver {
public:
    // Builds the engine and runs the original start-up: Bypass, 100..4000 Hz,
    // every value at its default.
    Receiver();
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Values.
    int32_t value(Option id) const { return values_[id]; }
    bool on(Option id) const { return values_[id] != 0; }
    const std::string& text(Option id) const { return values_.text[static_cast<size_t>(id)]; }
    const std::vector<int32_t>& notches() const { return values_.notches; }
    const ReceiverValues& values() const { return values_; }

    // Sets a value as a user would with its control: false, and nothing
    // changes, when it is outside the row's range. The filter's rows go
    // through the filter panel as its controls would (a bar moved, a number
    // typed into a box, a button pressed).
    bool set(Option id, int32_t value);
    bool set_text(Option id, const std::string& text);
    // Sets many values at once in an order that never fights itself (levels,
    // bars, boxes, the filter button, notches, switches): kept settings and
    // profiles. Text rows are set only when `with_text`.
    void apply(const ReceiverValues& values, bool with_text = true);

    // The filter panel's events, exactly as its controls raise them.
    void press_filter(int32_t index);
    void move_bar(ControlBar bar, int32_t position);       // a user move: always raises its handler
    void edit_box(ControlBox box, const std::string& text);  // a user edit
    void click_tune(int32_t x);                              // a click on the spectrum at column x
    const std::string& label(ControlLabel label) const;
    int32_t bar(ControlBar bar) const;
    std::string box(ControlBox box) const;
    bool sharp() const { return on(Option::sharp); }

    // Manual notches: a right click toggles (removing one within
    // kNotchGrabHz), the command line adds; at most kMaxNotches.
    static constexpr int kMaxNotches = NotchList::kMaxNotches;
    static constexpr int32_t kNotchGrabHz = NotchList::kGrabHz;
    bool toggle_notch(int32_t hz);
    bool add_notch(int32_t hz);

    // Whether a row acts in the filter mode in use.
    bool acts_now(Option id) const;

    // Observers: called after every change, on the user-interface thread.
    using Observer = std::function<void(const ReceiverChange&)>;
    int observe(Observer observer);
    void forget(int id);

    // The stream: Start, Stop, Exit's halt, the window's watch and the
    // device lists, as the audio stream control does them.
    void list_devices(AudioView& view);
    void start(AudioView& view);
    void stop(AudioView& view);
    void halt();
    void watch(AudioView& view);
    bool running() const;
    // What the stream reports for the status line ("Latency 212 ms · dropouts 0").
    std::string stream_status() const;
    // The last block's output came near full scale (the spectrum's red trace).
    bool clipping() const;
    // A note of the sound system's for the status line (a JACK server that did not answer), or empty.
    const std::string& stream_note() const;

    // The spectrum: prepared once (false: no spectrum, the filters still
    // work); the newest picture, when one came since the last fetch.
    bool prepare_spectrum();
    const SpectrumPicture* fetch_picture();

    // Listening to CW, polled by the window's timer: the tracked tone's
    // offset from the pitch (none while no tone is trusted or outside CW),
    // and the characters decoded since the last poll with the speed.
    struct CwNews {
        bool tone_shown = false;
        double offset_hz = 0.0;
        std::string decoded;
        double wpm = 0.0;
    };
    CwNews poll_cw();
    // A click tuned the pitch: with Track on, the tone there refines it.
    void clicked_for_track();

    // The radio link, as the Radio row and the command line set it (the
    // link's calls run on its own thread: nothing here waits for the radio).
    // poll_radio, from the window's timer, takes the link's news and tells
    // the observers (radio) when it changed.
    void poll_radio();
    const RadioStatus& radio() const { return radio_status_; }
    // What the Radio row shows beside the dial: why it is not connected, or "".
    const std::string& radio_message() const { return radio_status_.message; }
    bool radio_connected() const { return radio_status_.state == RadioState::connected; }

    // Zero-beat: retunes the radio so that the tracked tone lands on the CW
    // pitch, or without a radio moves the pitch onto the tone, as Track does.
    // The tracker starts listening if it did not; the outcome is told to the
    // observers (zero_beat) with zero_beat_note(), at once or from poll_cw
    // within 2 s.
    void zero_beat();
    const std::string& zero_beat_note() const { return zero_beat_note_; }
    // Shift+click on the spectrum at column x: with a radio, retunes it so
    // that the tone there lands on the pitch (true); without one, false (the
    // click then tunes the pitch as any click does).
    bool retune_click(int32_t x);

    // The recorder (its file work runs on its own thread).
    Recorder& recorder();

    // The band view's analysis of the input and its marks (on while Band view is).
    BandFeed& band() { return *band_; }

    // The engine behind the model, for tests and measurements only.
    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }

private:
    void apply_option(Option id);
    void relink();
    void retune_radio(int64_t dial_hz);
    bool try_zero_beat();
    bool tracker_current() const;    // the tracker has heard the radio as now tuned
    bool track_moves_radio() const;  // Track retunes the radio, which can be moved
    void finish_zero_beat(std::string note);
    void follow_radio_mode();
    void sync_from_panel();
    void tell(ReceiverChange change);
    friend class ModelControlView;

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ModelControlView> view_;
    std::unique_ptr<FilterModeControl> control_;
    std::unique_ptr<NotchList> notch_list_;
    std::unique_ptr<BandFeed> band_;
    ReceiverValues values_;
    std::vector<std::pair<int, Observer>> observers_;
    int next_observer_ = 1;
    int32_t panel_depth_ = 0;  // nested panel events: sync once at the outermost
    bool refining_ = false;    // Track: a click waits for the tracker to search at the new pitch
    int32_t clicked_pitch_ = 0;
    int32_t refine_polls_ = 0;

    std::unique_ptr<RadioLink> radio_;
    RadioStatus radio_status_;
    std::string radio_problem_;   // the radio rows cannot be linked as set (an unreadable address)
    bool awaiting_dial_ = false;  // a retune was asked: the tracker waits until the dial shows it
    int64_t asked_dial_ = 0;
    int32_t dial_polls_ = 0;
    bool zero_beat_asked_ = false;  // the tracker listens from the first Zero-beat on
    bool zero_beat_pending_ = false;
    int32_t zero_beat_polls_ = 0;
    std::string zero_beat_note_;
    // Follow the radio: the filters last used in each family of modes.
    int32_t last_cw_filter_;
    int32_t last_ssb_filter_;
    RadioMode followed_mode_ = RadioMode::none;  // the radio's mode the filter was last set for
};

}  // namespace vortane
