// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of the window program, read before the application object
// exists: our own options, which are applied to the window after its start-up,
// and Qt's standard options (-platform and the like), which are passed on to
// QApplication untouched.
#include <optional>
#include <string>
#include <vector>

#include "cmdline/option_error.h"
#include "radio/radio_target.h"
#include "receiver/option_request.h"

namespace vortane {

inline constexpr int kExitNoDisplay = 1;  // no display to open the window on
inline constexpr int kExitBadUsage = 2;   // bad option or value, or a device name that matches no row

// A mistake in the command line: one line for the user, without the program's name.
using CommandLineError = OptionError;

// What the user asked for, as choices made by hand in the window.
struct WindowOptions {
    std::optional<std::string> input;   // part of an input device row's name
    std::optional<std::string> output;  // part of an output device row's name
    std::optional<std::string> preset;  // a preset button: cw50 … cw800, ssb1600 … ssb3200, bypass
    std::optional<int> pitch;           // Hz, typed into the pitch box
    std::optional<std::string> profile;  // a named profile, recalled before the other choices
    std::optional<std::string> midi;     // the MIDI controller: part of a source port's name, or "own"
    bool start = false;
    // --rig MODEL --rig-port PORT [--rig-speed BAUD] or --rigctld HOST[:PORT].
    std::optional<RadioTarget> radio;

    // Switches, levels and choices of the option table (--nr2, --nr2-level 30,
    // --channel left, --notch 800 …), in the order given.
    OptionRequest table;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool list_rigs = false;  // print hamlib's radio models and exit
    bool reset = false;  // start as at the first run and forget the kept settings
    WindowOptions window;
    // The program's name followed by the Qt options, for QApplication.
    std::vector<std::string> qt_args;
    // -platform or -display was given, so Qt does not need DISPLAY or WAYLAND_DISPLAY.
    bool platform_given = false;
};

// Parses argv (args[0] is the program's name). Throws CommandLineError.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The --help text and the --version line.
std::string window_usage();
std::string window_version();

// True when Qt can be expected to find a display: -platform or -display given, or one of
// QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY set and not empty.
bool display_expected(const CommandLine& command_line);

// The one line printed instead of Qt's abort when display_expected is false.
std::string no_display_message();

}  // namespace vortane
