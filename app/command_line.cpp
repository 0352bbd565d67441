// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "cmdline/option_loop.h"
#include "cmdline/whole_number.h"
#include "control/filter_presets.h"
#include "receiver/profile_book.h"

namespace vortane {

namespace {

// Qt's own options (QGuiApplication and QApplication), spelt with one dash;
// Qt also takes them with two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry", "-qwindowtitle",
    "-title",    "-qwindowicon",        "-icon",          "-session", "-style",          "-stylesheet", "-display",
};
constexpr std::array<std::string_view, 6> kQtFlags{"-reverse", "-testability", "-widgetcount",
                                                   "-nograb",  "-dograb",      "-sync"};
// The equals sign is part of each entry, so "-stylesheet=a.qss" matches "-stylesheet=" and cannot
// be taken for "-style=".
constexpr std::array<std::string_view, 3> kQtOptionsWithEquals{"-style=", "-stylesheet=", "-qmljsdebugger="};

// Compares whole words: "-style" is found in a list that holds it, while "-style=fusion" is not
// and is left to the prefix test.
template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Qt's spelling of an option: one leading dash dropped from "--name".
std::string_view qt_spelling(std::string_view arg) { return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg; }

// The leading dash is normalised first, so "--style=fusion" is tested as "-style=fusion". The view
// returned by qt_spelling borrows from arg, so nothing is copied.
bool is_qt_option_with_equals(std::string_view arg) {
    const std::string_view name = qt_spelling(arg);
    return std::any_of(kQtOptionsWithEquals.begin(), kQtOptionsWithEquals.end(),
                       [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

// Tells the option loop whether a name stands alone or takes a value. A name added to either list
// also needs its own branch in set_option, or it falls through to the option table there.
OptionArity window_option_arity(std::string_view name) {
    const OptionArity arity =
        arity_among(name, {"--help", "--version", "--reset", "--start", "--list-rigs", "--follow-radio"},
                    {"--input", "--output", "--preset", "--pitch", "--profile", "--midi", "--rig", "--rig-port",
                     "--rig-speed", "--rigctld"});
    // The shared table is asked only about names the window does not know itself, so the window's
    // own meaning wins where both have one.
    return arity != OptionArity::unknown ? arity : table_option_arity(name, OptionProgram::window);
}

// A lookup that finds nothing is the error, and the message lists the valid names. The text is
// handed back as typed, not the preset it names.
std::string preset_value(const std::string& option, const std::string& text) {
    if (filter_preset_named(text) == nullptr) {
        throw CommandLineError(option + ": '" + text + "' is not a preset (" + preset_names() + ")");
    }
    return text;
}

// name_problem answers with the reason a name is refused; an empty answer means the name can be
// used.
std::string profile_value(const std::string& option, const std::string& text) {
    if (const std::string problem = ProfileBook::name_problem(text); !problem.empty()) {
        throw CommandLineError(option + ": '" + text + "': " + problem);
    }
    return text;
}

// An empty name has to be refused because rows are picked by "contains NAME", and every name
// contains the empty string: it would pick the first row. The serial port and the MIDI port go
// through the same check.
std::string device_value(const std::string& option, const std::string& text) {
    if (text.empty()) throw CommandLineError(option + ": the device name is empty");
    return text;
}

// The radio options, gathered while reading and checked together at the end.
struct RadioWords {
    // Optional fields keep "not given" apart from any value, which the combination checks in
    // radio_target depend on.
    std::optional<int32_t> model;
    std::optional<std::string> port;
    std::optional<int32_t> speed;
    std::optional<std::string> rigctld;
};

// The limits and the unit come from the option table's row, so the range is kept in one place.
int32_t row_number(const std::string& option, const std::string& text, Option id) {
    const OptionRow& row = option_row(id);
    return whole_number(option, text, {row.min, row.max, row.unit});
}

// Turns the gathered words into one target, or none when no radio option was given. The order of
// the checks matters: each one relies on the cases ruled out before it.
std::optional<RadioTarget> radio_target(const RadioWords& words) {
    if (words.rigctld && (words.model || words.port || words.speed)) {
        throw CommandLineError("--rigctld: give either --rigctld or --rig, not both");
    }
    if (words.rigctld) {
        RadioTarget t;
        t.kind = RadioTarget::rigctld;
        // read_rigctld_address fills the target and returns the reason for a failure, empty when
        // the address was read.
        if (const std::string why = read_rigctld_address(*words.rigctld, t); !why.empty()) {
            throw CommandLineError("--rigctld: '" + *words.rigctld + "': " + why);
        }
        return t;
    }
    if (!words.model && !words.port && !words.speed) return std::nullopt;
    // Only a port or a speed can be left here without a model. With both given, the message names
    // --rig-port.
    if (!words.model) throw CommandLineError(std::string(words.port ? "--rig-port" : "--rig-speed") + ": needs --rig MODEL");
    if (!words.port) throw CommandLineError("--rig: needs --rig-port PORT (the radio's serial port)");
    RadioTarget t;
    t.kind = RadioTarget::direct;
    t.model = *words.model;
    t.port = *words.port;
    // 0 stands for "no speed given"; the help text promises the model's own speed in that case.
    t.speed = words.speed.value_or(0);
    return t;
}

// Stores one option that has already been split into name and value. Options without a value
// ignore the second argument. Plain fields are overwritten, so the last --input given wins, while
// --follow-radio is appended to the table's list and keeps its place among the table options. The
// radio's connection words are only collected, since one alone cannot be judged.
void set_option(CommandLine& cl, RadioWords& radio, const std::string& name, const std::string& value) {
    WindowOptions& w = cl.window;
    if (name == "--help") cl.help = true;
    else if (name == "--version") cl.version = true;
    else if (name == "--reset") cl.reset = true;
    else if (name == "--start") w.start = true;
    else if (name == "--input") w.input = device_value(name, value);
    else if (name == "--output") w.output = device_value(name, value);
    else if (name == "--preset") w.preset = preset_value(name, value);
    else if (name == "--profile") w.profile = profile_value(name, value);
    else if (name == "--midi") w.midi = device_value(name, value);
    else if (name == "--pitch") w.pitch = whole_number(name, value, {kPitchRange.min, kPitchRange.max, "Hz"});
    else if (name == "--list-rigs") cl.list_rigs = true;
    else if (name == "--follow-radio") w.table.values.emplace_back(Option::follow_radio, 1);
    else if (name == "--rig") radio.model = row_number(name, value, Option::rig_model);
    else if (name == "--rig-port") radio.port = device_value(name, value);
    else if (name == "--rig-speed") radio.speed = row_number(name, value, Option::rig_speed);
    else if (name == "--rigctld") radio.rigctld = value;
    else take_table_option(w.table, name, value, OptionProgram::window);
}

// Qt's options go to QApplication as they came: returns how many words of
// args from i on are Qt's.
// The preset names for --help, starting at column first on the first line,
// then in lines that start at column; none goes past column 79.
std::string preset_list(size_t first, size_t column) {
    const std::string names = preset_names();
    std::string out;
    // Counts the columns used on the current line, beginning with the text the caller has already
    // put there.
    size_t line_length = first;
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find(' ', start);
        if (end == std::string::npos) end = names.size();
        const size_t word = end - start;
        // The first word is placed without a separator or a wrap test, directly after the caller's
        // text.
        if (start > 0) {
            // The 1 is the separating space. At column 70 a word of 8 letters ends at 79 and
            // stays; one of 9 would reach 80, so it starts a new line at column and, with column
            // 20, leaves line_length at 29.
            if (line_length + 1 + word > 79) {
                out += "\n" + std::string(column, ' ');
                line_length = column;
            } else {
                out += ' ';
                ++line_length;
            }
        }
        out.append(names, start, word);
        line_length += word;
        // Steps over the space. After the last word start is one past the size, which ends the
        // loop.
        start = end + 1;
    }
    return out;
}

// Returns the number of words consumed, with 0 meaning that the word at i is not one of Qt's.
// Words are stored as typed, two dashes included; only the comparison uses the one-dash spelling.
size_t take_qt_words(CommandLine& cl, const std::vector<std::string>& args, size_t i) {
    const std::string& arg = args[i];
    const std::string_view qt_name = qt_spelling(arg);
    if (contains(kQtOptionsWithValue, qt_name)) {
        const std::string& value = value_after(args, i);
        // Remembered because display_expected and x_display_reachable then leave the display to
        // Qt.
        if (qt_name == "-platform" || qt_name == "-display") cl.platform_given = true;
        cl.qt_args.push_back(arg);
        cl.qt_args.push_back(value);
        return 2;
    }
    if (contains(kQtFlags, qt_name) || is_qt_option_with_equals(arg)) {
        cl.qt_args.push_back(arg);
        return 1;
    }
    return 0;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    // qt_args needs a first entry even for an empty args, because QApplication reads its first
    // argument as the program's name.
    cl.qt_args.push_back(args.empty() ? std::string("vortane") : args[0]);
    OptionGrammar grammar;
    grammar.arity = window_option_arity;
    RadioWords radio;
    // cl and radio are captured by reference, so the grammar may be used only while both locals
    // live, as it is in the read_options call below.
    grammar.take = [&cl, &radio](const std::string& name, const std::string& value) {
        set_option(cl, radio, name, value);
    };
    // Only -h has a long form here; an empty view is the answer for every other word.
    grammar.long_name_of = [](std::string_view word) { return word == "-h" ? "--help" : std::string_view{}; };
    grammar.own_words = [&cl](const std::vector<std::string>& words, size_t i) { return take_qt_words(cl, words, i); };
    // Reading starts at 1 to skip the program's name.
    read_options(args, 1, grammar);
    // Done after the whole line is read, so --rig-port may come before --rig.
    cl.window.radio = radio_target(radio);
    return cl;
}

// The text is joined from raw literals and generated parts, so presets, ranges and table options
// follow their definitions. In preset_list(43, 20), 20 is the column where descriptions start and
// 43 is that plus the 23 characters of "press a preset button: ". Rewording that line means
// changing 43 too.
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
)" "  --preset NAME     press a preset button: " + preset_list(43, 20) + R"(
                    (default: the start-up filter, Bypass)
  --pitch HZ        type HZ into the CW Pitch box, )" + range_text({kPitchRange.min, kPitchRange.max, "Hz"}) + R"( (default 600)

DSP (each off unless named; Low latency takes effect at Start):
)" + table_options_help(20, OptionProgram::window) + R"(
Radio (through hamlib; the dial frequency and mode are shown, and Zero-beat
retunes the radio):
  --rig MODEL       the radio of hamlib model MODEL on a serial port
  --rig-port PORT   its serial port, such as /dev/ttyUSB0 (with --rig)
  --rig-speed BAUD  the port's speed (default: the model's own)
  --rigctld HOST[:PORT]
                    a running rigctld instead (default localhost:4532)
  --follow-radio    the filter follows the radio's mode: CW and CW-R the CW
                    filter last used, USB and LSB the SSB filter last used,
                    AM and FM Bypass
  --list-rigs       print hamlib's radio models with their numbers, and exit

  --profile NAME    recall the profile NAME (saved in the window's Profiles
                    box) before the options above
  --midi PORT       take knobs and buttons from the first MIDI source port
                    whose name contains PORT ('own': a port of Vortane's own
                    to connect by hand); the window's MIDI box maps them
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

// The literals are joined at compile time, so VORTANE_VERSION must be defined as a quoted string.
std::string window_version() { return "vortane " VORTANE_VERSION "\n"; }

// Looks only at the options and the environment and opens no connection; x_display_reachable does
// the actual asking.
bool display_expected(const CommandLine& command_line) {
    if (command_line.platform_given) return true;
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset.
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::string no_display_message() {
    return "vortane: no display found (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop session, "
           "or see --help for the options that need no display\n";
}

}  // namespace vortane
