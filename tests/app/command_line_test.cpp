// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line: what each option sets, what is passed
// on to Qt, and the one-line errors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/cmdline/documented_options.h"

namespace vortane::test {
namespace {

// Builds argument lists in memory, runs them through parse_command_line and compares the resulting
// CommandLine, or the text of the CommandLineError thrown, with what is expected. The parser wants
// a list shaped like argv, so parse puts the program name in front of a copy of the caller's
// arguments; that name comes back as the first entry of qt_args. Options such as the input device
// land in fields of window, while switches and levels arrive as pairs of row and value in
// window.table.values and are read through given. The last test leaves the parser alone and
// compares the help text with the manual page. The tests share no state and can run in any order.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vortane");
    return parse_command_line(args);
}

// The value the command line gave a row of the table, if any (the last one given).
std::optional<int32_t> given(const CommandLine& cl, Option id) {
    // Starts empty, so an option that was not given can be told from one given as 0, as --channel
    // left is. The loop does not stop at its first match, which is what lets a later value replace
    // an earlier one.
    std::optional<int32_t> out;
    for (const auto& [row, value] : cl.window.table.values) {
        if (row == id) out = value;
    }
    return out;
}

TEST(CommandLine, NoOptionsChangeNothing) {
    const CommandLine cl = parse({});
    EXPECT_FALSE(cl.help);
    EXPECT_FALSE(cl.version);
    EXPECT_FALSE(cl.reset);
    // These fields hold no value until their option is given, so testing them as conditions asks
    // whether anything was set, not whether the text is empty or the number is 0.
    EXPECT_FALSE(cl.window.input || cl.window.output || cl.window.preset || cl.window.pitch);
    EXPECT_FALSE(cl.window.start || cl.window.profile);
    EXPECT_TRUE(cl.window.table.values.empty());
    EXPECT_TRUE(cl.window.table.notches.empty());
    // The program name stays even with nothing to pass on, because Qt expects it as the first
    // argument.
    EXPECT_EQ(cl.qt_args, std::vector<std::string>{"vortane"});
    EXPECT_FALSE(cl.platform_given);
}

TEST(CommandLine, BaseOptionsTakeTheirValuesInBothSpellings) {
    // Both spellings are mixed in one call: "--input" takes the following argument, space and all,
    // while "--output=pulse" carries its value after the equals sign.
    const CommandLine cl = parse({"--input", "USB Audio", "--output=pulse", "--preset", "ssb2400", "--pitch=700",
                                  "--midi", "nanoKONTROL", "--start"});
    EXPECT_EQ(cl.window.input, "USB Audio");
    EXPECT_EQ(cl.window.output, "pulse");
    EXPECT_EQ(cl.window.preset, "ssb2400");
    EXPECT_EQ(cl.window.pitch, 700);
    EXPECT_EQ(cl.window.midi, "nanoKONTROL");
    EXPECT_TRUE(cl.window.start);
    // Neither the options taken here nor their separate values, such as "USB Audio", may leak into
    // Qt's list.
    EXPECT_EQ(cl.qt_args, std::vector<std::string>{"vortane"});
}

TEST(CommandLine, EveryPresetButtonHasItsName) {
    for (const char* name : {"cw50", "cw100", "cw200", "cw400", "cw800", "ssb1600", "ssb2000", "ssb2400", "ssb2800",
                             "ssb3200", "bypass"}) {
        // An unknown name makes parse throw, so a button name missing from the parser fails here
        // with the exception instead of a comparison.
        EXPECT_EQ(parse({"--preset", name}).window.preset, name);
    }
}

TEST(CommandLine, DspSwitchesAndNotchesAreHandedOver) {
    // --notch does two jobs: it switches the notch row on and adds its frequency to a list. The
    // four frequencies here fill that list to its limit, and 100 and 4000 are the ends of the
    // accepted range.
    const CommandLine cl = parse({"--sharp", "--notch", "800", "--auto-notch", "--nr2", "--apf", "--nb",
                                  "--agc", "--binaural", "--low-latency", "--db", "--notch=1200", "--notch", "100",
                                  "--notch", "4000", "--track", "--decode"});
    for (Option id : {Option::sharp, Option::nb, Option::notch, Option::auto_notch, Option::nr2, Option::apf,
                      Option::agc, Option::binaural, Option::low_latency, Option::spectrum_db, Option::track,
                      Option::decode}) {
        EXPECT_EQ(given(cl, id), 1) << option_row(id).name;
    }
    // The order is that of the command line, not sorted: 800, 1200, 100, 4000.
    EXPECT_EQ(cl.window.table.notches, (std::vector<int32_t>{800, 1200, 100, 4000}));
    // Switching a stage on does not also hand over a level, so a bare --nr2 leaves nr2_level
    // ungiven.
    EXPECT_FALSE(given(cl, Option::nr2_level));

    // Each level of the table at the ends of its range, in both spellings.
    for (const OptionRow& row : option_rows()) {
        // Toggles and rows without a command line option have no numeric range to try here. Pitch
        // is a number too, but these tests read it from window.pitch, not through given.
        if (row.kind != OptionKind::number || !row.window_option || row.id == Option::pitch) continue;
        const std::string option = std::string("--") + row.name;
        EXPECT_EQ(given(parse({option, std::to_string(row.min)}), row.id), row.min) << option;
        EXPECT_EQ(given(parse({option + "=" + std::to_string(row.max)}), row.id), row.max) << option;
        // One step past the top must be refused, not clamped: for --volume, whose range is
        // -40..20, that is 21.
        EXPECT_THROW(parse({option, std::to_string(row.max + 1)}), CommandLineError) << option;
    }
    // The value begins with a dash, yet it must be read as the number for --volume and not as
    // another option.
    EXPECT_EQ(given(parse({"--volume", "-12"}), Option::volume), -12);
}

TEST(CommandLine, TheRadioIsASerialRigOrARigctld) {
    const auto rig = parse({"--rig", "3073", "--rig-port", "/dev/ttyUSB0", "--rig-speed=19200"}).window.radio;
    // Stops the test if no radio was set, since the lines below dereference the optional.
    ASSERT_TRUE(rig.has_value());
    EXPECT_EQ(rig->kind, RadioTarget::direct);
    EXPECT_EQ(rig->model, 3073);
    EXPECT_EQ(rig->port, "/dev/ttyUSB0");
    EXPECT_EQ(rig->speed, 19200);
    // The port may come before the model, and a speed that was not given reads as 0.
    EXPECT_EQ(parse({"--rig-port", "/dev/ttyS0", "--rig", "1"}).window.radio->speed, 0);

    // Without a port the address gets 4532. The brackets keep the colons of an IPv6 address apart
    // from the one before the port, so "[::1]:4540" gives host "::1" and port 4540.
    const struct {
        const char* address;
        const char* host;
        int32_t port;
    } addresses[] = {{"localhost", "localhost", 4532}, {"shack:4533", "shack", 4533}, {"[::1]:4540", "::1", 4540}};
    for (const auto& a : addresses) {
        const auto net = parse({"--rigctld", a.address}).window.radio;
        ASSERT_TRUE(net.has_value()) << a.address;
        EXPECT_EQ(net->kind, RadioTarget::rigctld);
        EXPECT_EQ(net->host, a.host);
        EXPECT_EQ(net->net_port, a.port);
    }
    EXPECT_FALSE(parse({}).window.radio.has_value());
    EXPECT_TRUE(parse({"--list-rigs"}).list_rigs);
    EXPECT_EQ(given(parse({"--follow-radio"}), Option::follow_radio), 1);

    const struct {
        std::vector<std::string> args;
        const char* message;
    } mistakes[] = {
        {{"--rig", "3073"}, "--rig: needs --rig-port PORT"},
        {{"--rig-port", "/dev/ttyUSB0"}, "--rig-port: needs --rig MODEL"},
        {{"--rig-speed", "9600"}, "--rig-speed: needs --rig MODEL"},
        {{"--rig", "0", "--rig-port", "/dev/x"}, "--rig: '0' is outside 1..99999"},
        {{"--rigctld", "host:0"}, "--rigctld: 'host:0': the port '0' is not a number in 1..65535"},
        {{"--rigctld", "localhost", "--rig", "1", "--rig-port", "/dev/x"}, "either --rigctld or --rig"},
    };
    for (const auto& m : mistakes) {
        try {
            parse(m.args);
            // Reached when parse returns normally; without it, a mistake that was accepted would
            // pass unnoticed.
            ADD_FAILURE() << m.message << ": no error";
        } catch (const CommandLineError& e) {
            // Looks for the expected words anywhere in the error, so an entry may hold just a part
            // of the message.
            EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
        }
    }
}

TEST(CommandLine, HelpAndVersion) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"--reset", "--start"}).reset);
    // The channel's words are turned into numbers, left into 0 and right into 1.
    EXPECT_EQ(given(parse({"--channel", "left"}), Option::input_channel), 0);
    EXPECT_EQ(given(parse({"--channel=right"}), Option::input_channel), 1);
    EXPECT_THROW(parse({"--channel", "both"}), CommandLineError);
    EXPECT_EQ(parse({"--profile", "40m CW"}).window.profile, "40m CW");
    EXPECT_THROW(parse({"--profile", "a/b"}), CommandLineError);
    // The version macro must be a string literal, as it is joined to its neighbours at compile
    // time. The line break belongs to the expected text.
    EXPECT_EQ(window_version(), "vortane " VORTANE_VERSION "\n");
    // The help lists every option the parser takes.
    const std::string usage = window_usage();
    // Some entries carry a trailing space or the name of their value so that a longer option
    // cannot satisfy the search: a plain "--nb" would also be found inside "--nb-level", and
    // "--rig" inside "--rig-port".
    for (const char* option : {"--input", "--output", "--preset", "--pitch", "--start", "--sharp", "--notch",
                               "--auto-notch", "--nr2", "--apf", "--low-latency", "--db", "--help", "--track", "--decode",
                               "--version", "--nb ", "--nb-level", "--agc", "--volume DB", "--binaural", "--reset", "--channel",
                               "--profile", "--rig MODEL", "--rig-port", "--rig-speed", "--rigctld", "--list-rigs", "--follow-radio"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, QtOptionsArePassedOnInOrderWithTheirValues) {
    // Qt options stand between the program's own ones. The parser has to know which of them take a
    // value: "offscreen" goes along with -platform, whereas --reverse must not swallow the
    // -stylesheet after it.
    const CommandLine cl = parse({"-platform", "offscreen", "--start", "-style=Fusion", "--reverse", "-stylesheet",
                                  "a.qss", "--pitch", "650", "-qwindowgeometry", "663x565+0+0"});
    // What remains after --start and --pitch 650 are taken out, with the original order and the
    // original dashes.
    EXPECT_EQ(cl.qt_args, (std::vector<std::string>{"vortane", "-platform", "offscreen", "-style=Fusion",
                                                    "--reverse", "-stylesheet", "a.qss", "-qwindowgeometry",
                                                    "663x565+0+0"}));
    EXPECT_TRUE(cl.platform_given);
    EXPECT_TRUE(cl.window.start);
    EXPECT_EQ(cl.window.pitch, 650);
    EXPECT_TRUE(parse({"--platform", "xcb"}).platform_given);
    // -display counts as a choice of platform as well; a style does not.
    EXPECT_TRUE(parse({"-display", ":1"}).platform_given);
    EXPECT_FALSE(parse({"-style", "Fusion"}).platform_given);
}

// Every mistake ends in one line that names the option, quotes what was
// typed and gives the range with its unit; the same words as vortane-filter's.
TEST(CommandLine, MistakesAreOneLineErrors) {
    // Three groups of cases are easy to break. Numbers too large for 32 bits, such as 99999999999,
    // must be reported as outside the range, not wrapped or called no number. With two bad values,
    // as in --notch=1 --notch=2, the first is the one reported. The fifth notch is refused
    // although 900 is itself in range.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        {{"-x"}, "unknown option -x (see --help)"},
        {{"--"}, "unknown option -- (see --help)"},
        {{"--nr-level", "1"}, "unknown option --nr-level (see --help)"},
        {{"--nr"}, "unknown option --nr (see --help)"},
        {{"--nr2-level", "x"}, "--nr2-level: 'x' is not a whole number in 5..40 dB"},
        {{"--apf-gain", "13"}, "--apf-gain: '13' is outside 6..12 dB"},
        {{"--apf-width", "49"}, "--apf-width: '49' is outside 50..100 Hz"},
        {{"--nb-level", "0"}, "--nb-level: '0' is outside 1..10"},
        {{"--volume", "21"}, "--volume: '21' is outside -40..20 dB"},
        {{"--volume", "+3dB"}, "--volume: '+3dB' is not a whole number in -40..20 dB"},
        {{"--agc=1"}, "--agc takes no value"},
        {{"file.wav"}, "unexpected argument 'file.wav' (see --help)"},
        {{"--input"}, "--input needs a value"},
        {{"--input="}, "--input: the device name is empty"},
        {{"--preset", "cw44"},
         "--preset: 'cw44' is not a preset (cw50 cw100 cw200 cw400 cw800 ssb1600 ssb2000 ssb2400 ssb2800 ssb3200 "
         "bypass)"},
        {{"--preset", "CW400"}, "--preset: 'CW400' is not a preset (cw50 cw100 cw200 cw400 cw800 ssb1600 ssb2000 "
                                "ssb2400 ssb2800 ssb3200 bypass)"},
        {{"--channel", "both"}, "--channel: 'both' is not one of left, right"},
        {{"--pitch", "7OO"}, "--pitch: '7OO' is not a whole number in 100..4000 Hz"},
        {{"--pitch", "700.5"}, "--pitch: '700.5' is not a whole number in 100..4000 Hz"},
        {{"--pitch", ""}, "--pitch: '' is not a whole number in 100..4000 Hz"},
        {{"--pitch", "99"}, "--pitch: '99' is outside 100..4000 Hz"},
        {{"--pitch=4001"}, "--pitch: '4001' is outside 100..4000 Hz"},
        {{"--pitch", "99999999999"}, "--pitch: '99999999999' is outside 100..4000 Hz"},
        {{"--pitch", "-99999999999"}, "--pitch: '-99999999999' is outside 100..4000 Hz"},
        {{"--notch", "50"}, "--notch: '50' is outside 100..4000 Hz"},
        {{"--notch=1", "--notch=2"}, "--notch: '1' is outside 100..4000 Hz"},
        {{"--notch", "500", "--notch", "600", "--notch", "700", "--notch", "800", "--notch", "900"},
         "--notch: at most 4 notches"},
        {{"--start=yes"}, "--start takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"-platform"}, "-platform needs a value"},
        {{"--start", "-style"}, "-style needs a value"},
    };
    for (const auto& c : cases) {
        // Joins the arguments for the failure text, so that a failing case can be told from its
        // neighbours in the loop.
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        try {
            parse(c.args);
            ADD_FAILURE() << args << "was accepted";
        } catch (const CommandLineError& e) {
            // Compares the whole message, so a change of wording, unit or range in the parser or
            // the option table has to be made here too.
            EXPECT_EQ(std::string(e.what()), c.message) << args;
        }
    }
}

// The manual page documents every option --help lists, and no other.
TEST(CommandLine, ManualPageListsTheOptionsOfHelp) {
    const std::set<std::string> help = help_options(window_usage());
    const std::set<std::string> man = man_page_options(VORTANE_MAN_PAGE);
    // Guards the comparison below: two empty sets would be equal, and the test would pass without
    // having compared anything.
    EXPECT_GT(help.size(), 20u);  // the extraction found the option column
    // Set equality fails in both directions, and the two lists in the message show which text
    // lacks the option.
    EXPECT_EQ(help, man) << "only in --help: " << missing_from(help, man)
                         << "\nonly in the manual page: " << missing_from(man, help);
    // Nor does the prose of either name an option the program does not take.
    for (const std::string& text : {window_usage(), plain_roff(file_text(VORTANE_MAN_PAGE))}) {
        for (const std::string& name : long_options_mentioned(text)) {
            // "--option" is let through although the help set need not contain it; any other long
            // option named in either text must be in that set.
            EXPECT_TRUE(help.count(name) || name == "--option") << name << " is named but not taken";
        }
    }
}

}  // namespace
}  // namespace vortane::test
