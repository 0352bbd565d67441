// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/receiver_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "control/filter_mode_control.h"
#include "spectrum/band_span.h"

namespace vortane {

namespace {

// Describes the user-settable values in one constant table and answers lookups and conversions on
// it, with no state that changes at run time. A caller gets a row by enumerator, name, settings
// key or stage, then hands it to value_text, read_value or readout_text to turn a number into
// words or words into a number. For a choice row that number is an index into a name array, so the
// order of these arrays defines what a held value means. A filter is such an index too:
// filter_choice resolves it to a kind and a frequency, and acts_in_filter checks that kind against
// a row's mode mask.
constexpr const char* kFilterNames[] = {"cw800",   "cw400",   "cw200",   "cw100",   "cw50",   "ssb1600", "ssb2000",
                                        "ssb2400", "ssb2800", "ssb3200", "cw_man", "ssb_man", "bypass"};
// Runs parallel to kFilterNames: the entry at an index is the width of a CW preset or the upper
// edge of an SSB preset, in Hz. Index 1 is cw400 with 400, index 7 is ssb2400 with 2400. The last
// three zeros are placeholders, since filter_choice returns before using them.
constexpr int32_t kFilterValues[] = {800, 400, 200, 100, 50, 1600, 2000, 2400, 2800, 3200, 0, 0, 0};
// Must stay the index of the last name, "bypass". It is the filter row's maximum and default as
// well as the clamp limit in filter_choice, so a button added to the arrays has to move it too;
// the assertions below do not check it.
constexpr int32_t kBypassIndex = 12;
// Position is the row's value: 0 is left, 1 is right, and the row's default of 1 therefore selects
// right. The row's maximum is written by hand in the table, so a name added to this or the next
// three arrays needs that maximum raised with it.
constexpr const char* kChannels[] = {"left", "right"};
constexpr const char* kRecordFormats[] = {"flac", "wav"};
constexpr const char* kRadioLinks[] = {"off", "rig", "rigctld"};
constexpr const char* kTrackMoves[] = {"pitch", "radio"};

// Upper end of the averaging row, whose range starts at 1 because the value is a divisor and must
// not be 0.
constexpr int32_t kAveragingMax = 1000;

// Empty choice list for the rows that are not choices; value_text and read_value look at the list
// for choice rows only.
constexpr std::span<const char* const> none{};
// Marks a row that belongs to no switchable stage. Such a row can still carry a setter: volume has
// no stage but hands its value to the chain, so test set_stage, not stage, to learn whether a
// value goes there.
constexpr StageId no_stage = StageId::count;

// Columns: id, name, caption, kind, min, max, default, unit, arg, help, vortane, vortane-filter,
// settings key, widget, shortcut, readout, modes, idle note, choices, stage, the stage value's setter.
const OptionRow kRows[] = {
    {Option::filter, "preset", "", OptionKind::choice, 0, kBypassIndex, kBypassIndex, "", "NAME",
     "the filter button: cw800, cw400, cw200, cw100, cw50, ssb1600 … ssb3200, cw_man, ssb_man, bypass", true,
     false, "filter/button", "", "", "", in_all, "", kFilterNames, no_stage},
    {Option::cw_width, "cw-width", "Width", OptionKind::number, kCwBarRange.min, kCwBarRange.max, 500, "Hz", "HZ",
     "the CW manual filter's width", false, false, "filter/cw_width", "tb_cw", "", "", in_cw, "", none, no_stage},
    {Option::ssb_low, "ssb-low", "Min", OptionKind::number, kSsbLowBarRange.min, kSsbLowBarRange.max, 300, "Hz",
     "HZ", "the SSB manual filter's low edge", false, false, "filter/ssb_low", "tb_ssb_1", "", "", in_ssb, "", none,
     no_stage},
    {Option::ssb_high, "ssb-high", "Max", OptionKind::number, kSsbHighBarRange.min, kSsbHighBarRange.max, 3000, "Hz",
     "HZ", "the SSB manual filter's high edge", false, false, "filter/ssb_high", "tb_ssb_2", "", "", in_ssb, "",
     none, no_stage},
    {Option::pitch, "pitch", "CW Pitch", OptionKind::number, kPitchRange.min, kPitchRange.max, 600, "Hz", "HZ",
     "the CW pitch, as typed into the pitch box", true, false, "filter/pitch", "cb_pitch", "", "", in_cw, "", none,
     no_stage},
    {Option::averaging, "averaging", "Spectrum Avg", OptionKind::number, 1, kAveragingMax, 8, "", "N",
     "the spectrum's averaging divisor", false, false, "filter/averaging", "cb_avg", "", "", in_all, "", none,
     no_stage},
    {Option::sharp, "sharp", "Sharp", OptionKind::toggle, 0, 1, 0, "", "",
     "CW filters as narrow as their names (up to 1000 taps, more delay)", true, true, "GroupBoxDsp/ck_sharp",
     "ck_sharp", "Ctrl+Shift+S", "", in_cw, "Sharp shapes only the CW filters", none, no_stage},
    {Option::nb, "nb", "NB", OptionKind::toggle, 0, 1, 0, "", "",
     "noise blanker: silences impulses (crashes, clicks) before the band-pass", true, true, "GroupBoxDsp/ck_nb",
     "ck_nb", "Ctrl+Shift+B", "", in_all, "", none, StageId::nb},
    {Option::nb_level, "nb-level", "", OptionKind::number, NoiseBlanker::kMinLevel, NoiseBlanker::kMaxLevel,
     NoiseBlanker::kDefaultLevel, "", "N", "its level: higher blanks smaller impulses", true, true,
     "GroupBoxDsp/tb_nb", "tb_nb", "", "NB %1", in_all, "", none, StageId::nb,
     [](StageChain& c, int32_t v) { c.blanker().set_level(v); }},
    {Option::notch, "notch", "Notch", OptionKind::toggle, 0, 1, 0, "", "",
     "manual notches (right click on the spectrum places or removes one)", false, false, "GroupBoxDsp/ck_notch",
     "ck_notch", "Ctrl+Shift+N", "", in_all, "", none, StageId::notch},
    {Option::auto_notch, "auto-notch", "Auto notch", OptionKind::toggle, 0, 1, 0, "", "",
     "tracking notches: find steady carriers and whistles and follow them as they drift (in CW never the pitch)",
     true, true, "GroupBoxDsp/ck_auto_notch", "ck_auto_notch", "Ctrl+Shift+A", "", in_all, "", none,
     StageId::auto_notch},
    {Option::nr2, "nr2", "NR2", OptionKind::toggle, 0, 1, 0, "", "", "spectral noise reduction for voice", true, true,
     "GroupBoxDsp/ck_nr2", "ck_nr2", "Ctrl+Shift+T", "", in_all, "", none, StageId::nr2},
    {Option::nr2_level, "nr2-level", "", OptionKind::number, SpectralNoiseReduction::kMinSuppressDb,
     SpectralNoiseReduction::kMaxSuppressDb, SpectralNoiseReduction::kDefaultSuppressDb, "dB", "DB",
     "its noise suppression", true, true, "GroupBoxDsp/tb_nr2", "tb_nr2", "", "NR2 %1 dB", in_all, "", none,
     StageId::nr2, [](StageChain& c, int32_t v) { c.nr2().set_suppress_db(v); }},
    {Option::apf, "apf", "APF", OptionKind::toggle, 0, 1, 0, "", "", "peaking filter on the CW pitch (CW modes only)",
     true, true, "GroupBoxDsp/ck_apf", "ck_apf", "Ctrl+Shift+P", "", in_cw, "APF acts only in the CW modes", none,
     StageId::apf},
    {Option::apf_gain, "apf-gain", "", OptionKind::number, static_cast<int32_t>(PeakingFilter::kMinGainDb),
     static_cast<int32_t>(PeakingFilter::kMaxGainDb), static_cast<int32_t>(PeakingFilter::kDefaultGainDb), "dB",
     "DB", "its gain", true, true, "GroupBoxDsp/tb_apf_gain", "tb_apf_gain", "", "gain %1 dB", in_cw,
     "APF acts only in the CW modes", none, StageId::apf, [](StageChain& c, int32_t v) { c.apf().set_gain_db(v); }},
    {Option::apf_width, "apf-width", "", OptionKind::number, static_cast<int32_t>(PeakingFilter::kMinWidthHz),
     static_cast<int32_t>(PeakingFilter::kMaxWidthHz), static_cast<int32_t>(PeakingFilter::kDefaultWidthHz), "Hz",
     "HZ", "its width", true, true, "GroupBoxDsp/tb_apf_width", "tb_apf_width", "", "width %1 Hz", in_cw,
     "APF acts only in the CW modes", none, StageId::apf, [](StageChain& c, int32_t v) { c.apf().set_width_hz(v); }},
    {Option::agc, "agc", "AGC", OptionKind::toggle, 0, 1, 0, "", "",
     "automatic gain control, with a limiter below full scale", true, true, "GroupBoxDsp/ck_agc", "ck_agc",
     "Ctrl+Shift+G", "", in_all, "", none, StageId::agc},
    {Option::volume, "volume", "Vol", OptionKind::number, LevelControl::kMinVolumeDb, LevelControl::kMaxVolumeDb,
     LevelControl::kDefaultVolumeDb, "dB", "DB", "output volume (0: unchanged)", true, true, "GroupBoxDsp/tb_volume",
     "tb_volume", "", "%1 dB", in_all, "", none, no_stage,
     [](StageChain& c, int32_t v) { c.level().set_volume_db(v); }},
    {Option::binaural, "binaural", "Binaural", OptionKind::toggle, 0, 1, 0, "", "",
     "binaural CW: each pitch at its own place between the ears (stereo output)", true, true,
     "GroupBoxDsp/ck_binaural", "ck_binaural", "Ctrl+Shift+I", "", in_all, "", none, StageId::binaural},
    {Option::low_latency, "low-latency", "Low latency", OptionKind::toggle, 0, 1, 0, "", "",
     "small audio blocks from the next Start: about a third of the delay", true, false,
     "GroupBoxDsp/ck_low_latency", "ck_low_latency", "Ctrl+Shift+L", "", in_all, "", none, no_stage},
    {Option::min_phase, "min-phase", "Min phase", OptionKind::toggle, 0, 1, 1, "", "",
     "in Low latency, minimum-phase CW and SSB filters: the same response with a fraction of the delay", true,
     true, "GroupBoxDsp/ck_min_phase", "ck_min_phase", "Ctrl+Shift+H", "", in_cw | in_ssb,
     "Min phase shapes only the CW and SSB filters", none, no_stage},
    {Option::spectrum_db, "db", "Spectrum dB", OptionKind::toggle, 0, 1, 0, "", "",
     "a flat spectrum in dB, -100..0 dBFS", true, false, "GroupBoxDsp/ck_db", "ck_db", "Ctrl+Shift+D", "", in_all,
     "", none, no_stage},
    {Option::track, "track", "Track", OptionKind::toggle, 0, 1, 0, "", "",
     "the CW pitch follows the tone nearest to it, within 150 Hz, heard before the band-pass (CW modes)", true, true, "GroupBoxDsp/ck_track",
     "ck_track", "Ctrl+Shift+K", "", in_cw, "Track acts only in the CW modes", none, no_stage},
    {Option::decode, "decode", "Decode", OptionKind::toggle, 0, 1, 0, "", "", "decodes the Morse code in the CW modes",
     true, true, "GroupBoxDsp/ck_decode", "ck_decode", "Ctrl+Shift+E", "", in_cw, "Decode acts only in the CW modes",
     none, no_stage},
    {Option::input_channel, "channel", "Input", OptionKind::choice, 0, 1, 1, "", "left|right",
     "the input channel heard", true, true, "GroupBoxInput/cb_channel", "cb_channel", "", "", in_all, "", kChannels,
     no_stage},
    {Option::record_input, "record-input", "with the input", OptionKind::toggle, 0, 1, 0, "", "",
     "recordings hold the receiver's input as a second channel", false, false, "GroupBoxInput/ck_record_input",
     "ck_record_input", "", "", in_all, "", none, no_stage},
    {Option::record_format, "record-format", "", OptionKind::choice, 0, 1, 0, "", "flac|wav",
     "the recordings' file format", false, false, "GroupBoxInput/cb_record_format", "cb_record_format", "", "",
     in_all, "", kRecordFormats, no_stage},
    {Option::input_device, "input", "Audio Input", OptionKind::text, 0, 0, 0, "", "NAME",
     "the input device: the first row whose name contains NAME", true, false, "devices/input", "list_input", "", "",
     in_all, "", none, no_stage},
    {Option::output_device, "output", "Audio Output", OptionKind::text, 0, 0, 0, "", "NAME",
     "the output device: the first row whose name contains NAME", true, false, "devices/output", "list_output", "",
     "", in_all, "", none, no_stage},
    {Option::record_folder, "record-folder", "", OptionKind::text, 0, 0, 0, "", "DIR", "where recordings go", false,
     false, "recorder/folder", "b_record_folder", "", "", in_all, "", none, no_stage},
    {Option::midi_port, "midi", "MIDI", OptionKind::text, 0, 0, 0, "", "PORT",
     "the MIDI controller: the first source whose name contains PORT ('own': a port to connect by hand)", false,
     false, "midi/port", "cb_midi_port", "", "", in_all, "", none, no_stage},
    {Option::radio, "radio", "Radio", OptionKind::choice, 0, 2, 0, "", "off|rig|rigctld",
     "the radio link: off, a radio on a serial port (--rig), or a running rigctld (--rigctld)", false, false,
     "radio/link", "cb_radio", "", "", in_all, "", kRadioLinks, no_stage},
    {Option::rig_model, "rig", "Model", OptionKind::number, 1, 99999, 1, "", "MODEL",
     "connect to the radio of hamlib model MODEL (see --list-rigs) on --rig-port", false, false, "radio/model",
     "sb_rig_model", "", "", in_all, "", none, no_stage},
    {Option::rig_port, "rig-port", "Port", OptionKind::text, 0, 0, 0, "", "PORT",
     "the radio's serial port, such as /dev/ttyUSB0", false, false, "radio/port", "le_rig_port", "", "", in_all, "",
     none, no_stage},
    {Option::rig_speed, "rig-speed", "Baud", OptionKind::number, 0, 460800, 0, "", "BAUD",
     "the serial port's speed (0: the model's own)", false, false, "radio/speed", "sb_rig_speed", "", "", in_all, "",
     none, no_stage},
    {Option::rigctld, "rigctld", "rigctld", OptionKind::text, 0, 0, 0, "", "HOST[:PORT]",
     "connect to the radio through a running rigctld (default localhost:4532)", false, false, "radio/rigctld",
     "le_rigctld", "", "", in_all, "", none, no_stage},
    {Option::follow_radio, "follow-radio", "Follow", OptionKind::toggle, 0, 1, 0, "", "",
     "the filter follows the radio's mode: CW and CW-R the CW filter last used, USB and LSB the SSB filter last "
     "used, AM and FM Bypass",
     false, false, "radio/follow", "ck_follow_radio", "", "", in_all, "", none, no_stage},
    {Option::track_moves, "track-moves", "Track moves", OptionKind::choice, 0, 1, 0, "", "pitch|radio",
     "what Track retunes onto the tone: the pitch, or the radio (the tone then stays on the pitch)", false, false,
     "radio/track_moves", "cb_track_moves", "", "", in_cw, "Track acts only in the CW modes", kTrackMoves,
     no_stage},
    {Option::band_view, "band-view", "Band view", OptionKind::toggle, 0, 1, 0, "", "",
     "a large spectrum in dB with a waterfall and the decoded text, right of the window", false, false,
     "BandView/on", "ck_band_view", "Ctrl+Shift+W", "", in_all, "", none, no_stage},
    {Option::band_span, "band-span", "Span", OptionKind::number, kBandMinSpanHz, kBandMaxSpanHz, kBandMaxSpanHz,
     "Hz", "HZ", "the band view's width around the pitch (wheel or +/- on the view)", false, false, "BandView/span",
     "tb_band_span", "", "span %1 Hz", in_all, "", none, no_stage},
    {Option::band_average, "band-average", "Avg", OptionKind::number, 0, 5000, 300, "ms", "MS",
     "the band view's averaging time constant", false, false, "BandView/average", "tb_band_average", "",
     "avg %1 ms", in_all, "", none, no_stage},
    {Option::band_range, "band-range", "Range", OptionKind::number, 20, 120, 60, "dB", "DB",
     "the band view's level range", false, false, "BandView/range", "tb_band_range", "", "range %1 dB", in_all, "",
     none, no_stage},
    {Option::band_level, "band-level", "Level", OptionKind::number, -40, 40, 0, "dB", "DB",
     "the band view's levels moved from where the noise floor sets them", false, false, "BandView/level",
     "tb_band_level", "", "level %1 dB", in_all, "", none, no_stage},
    {Option::band_speed, "band-speed", "Speed", OptionKind::number, 1, 8, 1, "", "N",
     "the waterfall's speed: 1 keeps every line, N every Nth", false, false, "BandView/speed", "tb_band_speed", "",
     "speed 1/%1", in_all, "", none, no_stage},
    {Option::band_contrast, "band-contrast", "Contrast", OptionKind::number, 50, 400, 100, "%", "PERCENT",
     "the waterfall's contrast", false, false, "BandView/contrast", "tb_band_contrast", "", "contrast %1 %",
     in_all, "", none, no_stage},
};

// Catches a missing or surplus row, but not two rows swapped. Keep the rows in the order of the
// Option enumerators, because option_row indexes the table by enumerator and does not compare the
// id.
static_assert(std::size(kRows) == kOptions, "one row per option");
// filter_choice reads both arrays with one index, so a name without its value would read past the
// end.
static_assert(std::size(kFilterNames) == std::size(kFilterValues));

// Compares two texts without regard to ASCII case, so that "ON" and "on" read alike. Nothing
// depends on the locale.
bool same_text(std::string_view a, std::string_view b) {
    // The lengths are compared first because this form of std::equal takes its length from the
    // first range alone and would read past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Setting bit 0x20 maps an ASCII capital to its small letter: 'O' is 0x4F and
               // becomes 0x6F, 'o'. Digits already have the bit set, so '1' stays as it is.
               return (x | 0x20) == (y | 0x20);
           });
}

}  // namespace

// The span views the static table, so it and pointers to its rows stay valid for the life of the
// program. Rows come in enumerator order.
std::span<const OptionRow> option_rows() { return kRows; }

// Direct index without a bounds check: id must be a real row, and Option::count is already one
// past the end.
const OptionRow& option_row(Option id) { return kRows[static_cast<size_t>(id)]; }

// Finds the row that turns a stage on and off by scanning the table. Pass a real stage:
// StageId::count marks rows without one and would match the first toggle of that sort.
const OptionRow* switch_of(StageId id) {
    for (const OptionRow& r : kRows) {
        // The kind has to be tested as well, because a stage's level rows carry the same stage.
        // For StageId::nb both nb and nb-level match on stage, and the toggle test picks nb.
        if (r.kind == OptionKind::toggle && r.stage == id) return &r;
    }
    // Null means that no toggle row switches this stage, so callers must check before using the
    // result.
    return nullptr;
}

// Matches the name exactly, case included. The name can differ from the enumerator: Option::filter
// is found as "preset" and Option::input_channel as "channel".
const OptionRow* option_named(std::string_view name) {
    for (const OptionRow& r : kRows) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

// Matches the full settings key, group and case included, such as "GroupBoxDsp/ck_nb". Changing a
// key in the table means that a value stored under the old key no longer finds its row.
const OptionRow* option_with_key(std::string_view settings_key) {
    for (const OptionRow& r : kRows) {
        if (settings_key == r.settings_key) return &r;
    }
    return nullptr;
}

// The list is kept by hand. It now agrees with the rows whose settings key begins with "radio/",
// so a new row for the link must be added here too, or it will be treated as an ordinary setting.
bool radio_row(Option id) {
    return id == Option::radio || id == Option::rig_model || id == Option::rig_port || id == Option::rig_speed ||
           id == Option::rigctld || id == Option::follow_radio || id == Option::track_moves;
}

std::span<const char* const> filter_names() { return kFilterNames; }

// Turns a button's name into the index that the filter row holds, for instance "bypass" into 12.
// The match is exact, whereas read_value on the filter row also takes "CW400" or a bare index.
std::optional<int32_t> filter_index(std::string_view name) {
    for (size_t i = 0; i < std::size(kFilterNames); ++i) {
        if (name == kFilterNames[i]) return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

// Resolves a filter index to its kind, plus the preset's frequency in Hz. The kind is derived from
// the name's spelling, so a new filter name must follow the same prefixes.
FilterChoiceOf filter_choice(int32_t index) {
    // An index outside the arrays is pulled to the nearest end instead of failing: -1 acts as
    // cw800 and 99 as Bypass.
    const std::string_view name = kFilterNames[std::clamp<int32_t>(index, 0, kBypassIndex)];
    const int32_t value = kFilterValues[std::clamp<int32_t>(index, 0, kBypassIndex)];
    // The manual modes and Bypass must be tested before the prefix: "cw_man" also begins with "cw"
    // and would otherwise come out as a preset 0 Hz wide.
    if (name == "cw_man") return {FilterChoiceOf::cw_manual, 0};
    if (name == "ssb_man") return {FilterChoiceOf::ssb_manual, 0};
    if (name == "bypass") return {FilterChoiceOf::bypass, 0};
    if (name.substr(0, 2) == "cw") return {FilterChoiceOf::cw_preset, value};
    // What is left after the tests above are the SSB presets, so any name that is neither listed
    // there nor begins with "cw" would land here. Index 7 gives ssb_preset with 2400.
    return {FilterChoiceOf::ssb_preset, value};
}

// Reduces the filter to one of the three mode bits and tests it in the row's mask. Min phase has
// in_cw | in_ssb, which is 3: with cw400 the test is 3 & 1, so it acts; with Bypass it is 3 & 4,
// which is 0, so it does not.
bool acts_in_filter(const OptionRow& row, int32_t filter) {
    const FilterChoiceOf f = filter_choice(filter);
    switch (f.kind) {
        case FilterChoiceOf::cw_preset:
        case FilterChoiceOf::cw_manual: return (row.modes & in_cw) != 0;
        case FilterChoiceOf::ssb_preset:
        case FilterChoiceOf::ssb_manual: return (row.modes & in_ssb) != 0;
        case FilterChoiceOf::bypass: return (row.modes & in_bypass) != 0;
    }
    // Not reached for the kinds filter_choice returns, as each has its case above; a kind added
    // without a case would count as acting.
    return true;
}

// Writes a value so that read_value can read it back, for toggle, number and choice rows within
// their range. A text row's string is not passed in, so for such a row the result is just the
// integer as digits.
std::string value_text(const OptionRow& row, int32_t value) {
    switch (row.kind) {
        case OptionKind::toggle: return value != 0 ? "on" : "off";
        case OptionKind::choice:
            // An index without a name falls through to plain digits instead of reading outside the
            // choices.
            if (value >= 0 && static_cast<size_t>(value) < row.choices.size()) return row.choices[value];
            return std::to_string(value);
        case OptionKind::number:
        case OptionKind::text: return std::to_string(value);
    }
    return std::to_string(value);
}

// The inverse of value_text, and stricter than a plain number parse: after spaces and tabs are
// trimmed at both ends, the whole text must be a known word or a number in range. Text rows have
// the range 0..0, so nothing but zero would pass for them; their strings do not go through here.
std::optional<int32_t> read_value(const OptionRow& row, std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Toggles are settled entirely in this branch: any text other than the eight words is refused,
    // so "2" does not count as on.
    if (row.kind == OptionKind::toggle) {
        for (const char* yes : {"on", "true", "1", "yes"}) {
            if (same_text(text, yes)) return 1;
        }
        for (const char* no : {"off", "false", "0", "no"}) {
            if (same_text(text, no)) return 0;
        }
        return std::nullopt;
    }
    // Names are tried first, and a text that matches none falls through to be read as an index.
    // For the filter row "cw400" and "1" both give 1, while "400" is taken as an index and refused
    // because it is above 12.
    if (row.kind == OptionKind::choice) {
        for (size_t i = 0; i < row.choices.size(); ++i) {
            if (same_text(text, row.choices[i])) return static_cast<int32_t>(i);
        }
    }
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, accepts a minus sign but no leading plus, and reports a
    // number too large for int32_t as an error instead of wrapping.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Requiring ptr to reach the end refuses trailing characters: "600Hz" parses as 600 but stops
    // at the H, so it yields nullopt.
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    // Both ends are allowed and nothing is clamped: for band-range, 20..120, "120" is accepted and
    // "121" is refused.
    if (value < row.min || value > row.max) return std::nullopt;
    return value;
}

// Fills the row's readout pattern with the value. The value is not checked against the row's
// range.
std::string readout_text(const OptionRow& row, int32_t value) {
    // A row without a readout has "", never null, since the first character is read here; the
    // pattern then becomes "%1" and the result is the bare number.
    std::string format = *row.readout != '\0' ? row.readout : "%1";
    const size_t at = format.find("%1");
    // Replaces the first %1 and leaves other percent signs alone: "contrast %1 %" with 150 gives
    // "contrast 150 %", and "speed 1/%1" with 4 gives "speed 1/4".
    if (at != std::string::npos) format.replace(at, 2, std::to_string(value));
    return format;
}

}  // namespace vortane
