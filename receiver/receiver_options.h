// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one table of everything a user can set on the receiver: each row holds
// its name, caption, range, default, unit, help, command-line name, settings
// key, shortcut, readout, the modes where it acts and the note given when it
// has no effect there. The window, both command lines, kept settings,
// profiles and every other control read their rows from here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dsp/stage_chain.h"

namespace vortane {

enum class Option : int32_t {
    filter,       // the filter button in use
    cw_width,     // the CW manual width bar
    ssb_low,      // the SSB manual bars
    ssb_high,
    pitch,
    averaging,
    sharp,
    nb,
    nb_level,
    notch,
    auto_notch,
    nr2,
    nr2_level,
    apf,
    apf_gain,
    apf_width,
    agc,
    volume,
    binaural,
    low_latency,
    min_phase,    // acts together with low_latency
    spectrum_db,
    track,
    decode,
    input_channel,
    record_input,
    record_format,
    input_device,
    output_device,
    record_folder,
    midi_port,    // the MIDI controller's port (receiver/midi_control.*)
    radio,        // the radio link: off, a radio on a serial port, or rigctld
    rig_model,    // hamlib's model number of the radio on the serial port
    rig_port,
    rig_speed,
    rigctld,      // rigctld's HOST[:PORT]
    follow_radio, // the filter follows the radio's mode
    track_moves,  // what Track retunes: the pitch or the radio
    band_view,      // the band view pane and its settings
    band_span,
    band_average,
    band_range,
    band_level,
    band_speed,
    band_contrast,
    count
};
inline constexpr int32_t kOptions = static_cast<int32_t>(Option::count);

enum class OptionKind {
    toggle,  // 0 or 1
    number,  // a whole number in min..max
    choice,  // an index into choices
    text,    // free text (device names, folders)
};

// Where a row acts: a mask of these.
enum ModeMask : uint8_t { in_cw = 1, in_ssb = 2, in_bypass = 4, in_all = 7 };

struct OptionRow {
    Option id;
    const char* name;          // "nr2-level": the row's own name (profiles, --NAME on the command lines)
    const char* caption;       // the control's text ("NR2"), or "" where it has none of its own
    OptionKind kind;
    int32_t min;
    int32_t max;
    int32_t fallback;          // the default, the value of the original start
    const char* unit;          // "Hz", "dB" or ""
    const char* arg;           // the value's name in --help ("HZ"), "" for switches
    const char* help;          // one line: --help, tooltips, the man pages
    bool window_option;        // `vortane` takes --NAME
    bool filter_option;        // `vortane-filter` takes --NAME
    const char* settings_key;  // where kept settings store it
    const char* widget;        // the window's control for it ("ck_nr2")
    const char* shortcut;      // in QKeySequence's portable text, or ""
    const char* readout;       // the value's readout, %1 the value, or ""
    uint8_t modes;             // ModeMask
    const char* idle_note;     // why it does nothing outside `modes`, or ""
    std::span<const char* const> choices;  // choice rows: the names, by index
    StageId stage;             // the stage it switches or sets, StageId::count: none
    // A stage's value: how the chain takes it (called on the thread that sets
    // values; the stages keep their settings as atomics). Null for the rest.
    void (*set_stage)(StageChain&, int32_t) = nullptr;
};

// The row of a stage's switch (the toggle row whose `stage` is id).
const OptionRow* switch_of(StageId id);

std::span<const OptionRow> option_rows();
const OptionRow& option_row(Option id);
const OptionRow* option_named(std::string_view name);
const OptionRow* option_with_key(std::string_view settings_key);

// The filter buttons by name, in the window's order: cw800 … cw50, ssb1600 … ssb3200,
// cw_man, ssb_man, bypass.
std::span<const char* const> filter_names();
std::optional<int32_t> filter_index(std::string_view name);
// What a filter name selects: CW preset width, SSB preset upper edge, or a
// manual mode / Bypass.
struct FilterChoiceOf {
    enum Kind { cw_preset, ssb_preset, cw_manual, ssb_manual, bypass } kind;
    int32_t value;  // the width or the upper edge of a preset
};
FilterChoiceOf filter_choice(int32_t index);

// The radio link's rows: they belong to the station, not to a band or a
// profile, and the window's command line reads them in its own way.
bool radio_row(Option id);

// Whether a row acts in the mode of a filter (by filter index).
bool acts_in_filter(const OptionRow& row, int32_t filter);

// A value in the row's own words: "on"/"off", "600", a choice's name, the text.
std::string value_text(const OptionRow& row, int32_t value);
// Reads a value in the row's words (as value_text writes it, or a number);
// nullopt when it is none of them or outside the range.
std::optional<int32_t> read_value(const OptionRow& row, std::string_view text);

// The readout of a value ("NR2 20 dB"); the bare number without a readout.
std::string readout_text(const OptionRow& row, int32_t value);

}  // namespace vortane
