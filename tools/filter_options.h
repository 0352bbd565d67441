// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of vortane-filter: which filter to choose (as the window's
// buttons, bars and pitch box would), which channel to filter, the output
// layout, and the two files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receiver/option_request.h"
#include "tools/stage_request.h"
#include "tools/stream_form.h"

namespace vortane {

enum class FilterChoice {
    start_up,    // nothing named: the filter the window starts with (Bypass, 100..4000 Hz)
    bypass,      // the Bypass button
    cw_preset,   // a CW preset button: width 800, 400, 200, 100 or 50
    ssb_preset,  // an SSB preset button: upper edge 1600, 2000, 2400, 2800 or 3200
    cw_manual,   // the CW manual button with the width bar at `width`
    ssb_manual,  // the SSB manual button with the two edge bars at `ssb_low`, `ssb_high`
};

struct FilterRequest {
    FilterChoice choice = FilterChoice::start_up;
    int32_t width = 0;     // cw_preset, cw_manual: Hz
    int32_t upper = 0;     // ssb_preset: Hz
    int32_t ssb_low = 0;   // ssb_manual: Hz
    int32_t ssb_high = 0;  // ssb_manual: Hz
    int32_t pitch = 600;   // the pitch box; used by the CW choices
    bool sharp = false;    // Sharp: long exact sets for the CW choices
    bool min_phase = false;  // minimum-phase sets for the CW and SSB choices
};

struct ToolOptions {
    FilterRequest filter;
    StageRequest stages;  // from `table` once the command line is read
    OptionRequest table;  // the option table's rows as given
    std::optional<int> channel;  // 1-based input channel; none: the second of a stereo file, else the first
    bool mono_output = false;
    bool quiet = false;
    bool print_taps = false;
    bool help = false;
    bool version = false;
    bool track = false;         // --track: the CW pitch follows the tone
    bool decode = false;        // --decode: the Morse text to standard output; OUTPUT optional
    bool skim = false;          // --skim: every CW signal's text to standard output; OUTPUT optional
    int32_t dial = 0;           // --dial: the radio's dial frequency in Hz (0: none), for spots
    std::string call;           // --call: the spotter's call sign; with --dial, spots are printed
    std::string input;          // "-": standard input
    std::string output;         // "-": standard output; empty: none (only with --decode or --skim)
    std::string output_format;  // --output-format: the type by name; empty: by OUTPUT's extension
    StreamForm input_form;      // -t, -r, -c, -e, -b before INPUT
    StreamForm output_form;     // and before OUTPUT
};

// The name that stands for standard input as INPUT and standard output as OUTPUT.
inline constexpr char kStdStream[] = "-";

// Parses the arguments after the program name. Throws ToolError (exit code 2)
// with a one-line message for anything it cannot accept.
ToolOptions parse_tool_options(const std::vector<std::string>& args);

// The --help text.
std::string tool_usage();

// The --version line: program name and version.
std::string tool_version();

}  // namespace vortane
