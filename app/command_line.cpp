// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "engine/signal_path.h"

namespace vortane {

namespace {

constexpr int kHzMin = 100;  // the band the filters are designed in
constexpr int kHzMax = 4000;

constexpr std::array<std::string_view, 11> kPresets{
    "cw50", "cw100", "cw200", "cw400", "cw800", "ssb1600", "ssb2000", "ssb2400", "ssb2800", "ssb3200", "bypass",
};

// Qt's own options (QGuiApplication and QApplication), spelt with one dash;
// Qt also takes them with two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry", "-qwindowtitle",
    "-title",    "-qwindowicon",        "-icon",          "-session", "-style",          "-stylesheet", "-display",
};
constexpr std::array<std::string_view, 6> kQtFlags{"-reverse", "-testability", "-widgetcount",
                                                   "-nograb",  "-dograb",      "-sync"};
constexpr std::array<std::string_view, 3> kQtOptionsWithEquals{"-style=", "-stylesheet=", "-qmljsdebugger="};

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Qt's spelling of an option: one leading dash dropped from "--name".
std::string_view qt_spelling(std::string_view arg) { return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg; }

bool is_qt_option_with_equals(std::string_view arg) {
    const std::string_view name = qt_spelling(arg);
    return std::any_of(kQtOptionsWithEquals.begin(), kQtOptionsWithEquals.end(),
                       [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

bool is_flag(std::string_view name) {
    return name == "--help" || name == "--version" || name == "--reset" || name == "--start" || name == "--sharp" ||
           name == "--low-latency" || name == "--db" || name == "--track" || name == "--decode" || stage_option_kind(name) == StageOptionKind::flag;
}

bool takes_value(std::string_view name) {
    return name == "--input" || name == "--output" || name == "--channel" || name == "--preset" || name == "--pitch" ||
           stage_option_kind(name) == StageOptionKind::value;
}

// A whole number in min..max; unit (if any) follows the number in the messages.
int number_value(const std::string& option, const std::string& text, int min, int max, const std::string& unit) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) {
        throw CommandLineError(option + ": '" + text + "' is not a whole number" + (unit.empty() ? "" : " of " + unit));
    }
    if (value < min || value > max) {
        throw CommandLineError(option + ": " + text + " is outside " + std::to_string(min) + ".." +
                               std::to_string(max) + (unit.empty() ? "" : " " + unit));
    }
    return value;
}

int hz_value(const std::string& option, const std::string& text) {
    return number_value(option, text, kHzMin, kHzMax, "Hz");
}

std::string preset_value(const std::string& option, const std::string& text) {
    if (!contains(kPresets, text)) {
        std::string list;
        for (std::string_view p : kPresets) {
            if (!list.empty()) list += ' ';
            list += p;
        }
        throw CommandLineError(option + ": '" + text + "' is not a preset (" + list + ")");
    }
    return text;
}

int channel_value(const std::string& option, const std::string& text) {
    if (text == "left") return kLeftChannel;
    if (text == "right") return kRightChannel;
    throw CommandLineError(option + ": '" + text + "' is not a channel (left right)");
}

std::string device_value(const std::string& option, const std::string& text) {
    if (text.empty()) throw CommandLineError(option + ": the device name is empty");
    return text;
}

void set_option(CommandLine& cl, const std::string& name, const std::string& value) {
    WindowOptions& w = cl.window;
    if (name == "--help") cl.help = true;
    else if (name == "--version") cl.version = true;
    else if (name == "--reset") cl.reset = true;
    else if (name == "--start") w.start = true;
    else if (name == "--sharp") w.sharp = true;
    else if (name == "--low-latency") w.low_latency = true;
    else if (name == "--db") w.db = true;
    else if (name == "--track") w.track = true;
    else if (name == "--decode") w.decode = true;
    else if (name == "--input") w.input = device_value(name, value);
    else if (name == "--output") w.output = device_value(name, value);
    else if (name == "--preset") w.preset = preset_value(name, value);
    else if (name == "--channel") w.channel = channel_value(name, value);
    else if (name == "--pitch") w.pitch = hz_value(name, value);
    else if (const std::string error = take_stage_option(w.stages, name, value); !error.empty()) {
        throw CommandLineError(error);
    }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.qt_args.push_back(args.empty() ? std::string("vortane") : args[0]);

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') throw CommandLineError("unexpected argument '" + arg + "' (see --help)");

        // Qt's options go to QApplication as they came.
        const std::string_view qt_name = qt_spelling(arg);
        if (contains(kQtOptionsWithValue, qt_name)) {
            if (i + 1 >= args.size()) throw CommandLineError(arg + " needs a value");
            if (qt_name == "-platform" || qt_name == "-display") cl.platform_given = true;
            cl.qt_args.push_back(arg);
            cl.qt_args.push_back(args[++i]);
            continue;
        }
        if (contains(kQtFlags, qt_name) || is_qt_option_with_equals(arg)) {
            cl.qt_args.push_back(arg);
            continue;
        }

        std::string name = arg == "-h" ? std::string("--help") : arg;
        std::optional<std::string> value;
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (is_flag(name)) {
            if (value) throw CommandLineError(name + " takes no value");
        } else if (takes_value(name)) {
            if (!value) {
                if (i + 1 >= args.size()) throw CommandLineError(name + " needs a value");
                value = args[++i];
            }
        } else {
            throw CommandLineError("unknown option " + arg + " (see --help)");
        }
        set_option(cl, name, value.value_or(""));
    }
    return cl;
}

std::string window_usage() {
    return std::string(R"(Usage: vortane [options] [Qt options]

Opens the Vortane window: the receiver's audio from a sound-card input through
a CW or SSB band-pass filter to a sound-card output, with a live spectrum.
The window comes back as it was closed (devices, filter, pitch, the DSP
panel, its place); the options below are applied after that, in this order,
as if you had made the same choices by hand. Values follow as --option VALUE or
--option=VALUE.

Devices (the first row whose name contains NAME, in any letter case; without
these options no row is picked and the system's default device is used):
  --input NAME      pick an Audio Input row
  --output NAME     pick an Audio Output row
  --channel SIDE    the input channel that carries the receiver: left or
                    right (default right)

Filter:
  --preset NAME     press a preset button: cw50 cw100 cw200 cw400 cw800
                    ssb1600 ssb2000 ssb2400 ssb2800 ssb3200 bypass
                    (default: the start-up filter, Bypass)
  --pitch HZ        type HZ into the CW Pitch box, 100..4000 (default 600)

DSP (each off unless named):
  --sharp           the sharper band-pass
)" + stage_options_help(20) + R"(  --low-latency     small blocks for a shorter delay (takes effect at Start)
  --db              the spectrum in decibels
  --track           the CW pitch follows the nearest steady tone (CW modes only)
  --decode          decode the Morse code into the window's text line (CW modes only)

  --start           press Start
  --reset           start as at the first run and forget the kept settings
                    (kept in $XDG_CONFIG_HOME/vortane/vortane.conf)
  -h, --help        this text
  --version         print the program's name and version, and exit

Qt's standard options, such as -platform NAME, -style NAME or -reverse, are
passed on to Qt.

Example (a desktop entry's Exec line):
  vortane --input USB --output pulse --preset cw400 --pitch 700 --start

Exit status: 0 closed normally, 1 no display or a failure at start, 2 a bad
option or value, or a device NAME that matches no row.
)");
}

std::string window_version() { return "vortane " VORTANE_VERSION "\n"; }

bool display_expected(const CommandLine& command_line) {
    if (command_line.platform_given) return true;
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::string no_display_message() {
    return "vortane: no display found (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop session, "
           "or see --help for the options that need no display\n";
}

}  // namespace vortane
