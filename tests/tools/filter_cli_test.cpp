// SPDX-License-Identifier: GPL-3.0-or-later
// The vortane-filter program as a user runs it: exit codes, one-line errors,
// and no output file left behind by a failed run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/cmdline/documented_options.h"
#include "tests/tools/sound_test_files.h"
#include "tools/atomic_sound_writer.h"

namespace vortane {
namespace {

using test::ScratchDir;

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the program in dir with the given (shell-safe) arguments;
// launcher, if given, runs the program (e.g. as another user), and program
// names another copy of it.
ProgramRun run_program(const ScratchDir& dir, const std::string& args, const std::string& launcher = "",
                       const std::string& program = VORTANE_FILTER_EXE) {
    const std::string out = dir.path().parent_path() / (dir.path().filename().string() + ".stdout");
    const std::string err = dir.path().parent_path() / (dir.path().filename().string() + ".stderr");
    const std::string cmd = "cd '" + dir.path().string() + "' && " + launcher + "'" + program + "' " + args +
                            " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    ProgramRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_text(out), test::read_text(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

void write_stereo_input(const ScratchDir& dir, const std::string& name) {
    test::write_sound16(dir.file(name), 10240, 2, std::vector<int16_t>(2 * 3000, 1000));
}

// A good 16-bit stereo WAV file whose header then gives another sample rate
// (libsndfile writes no rate beyond what it takes), as a damaged file may.
void write_with_header_rate(const std::string& path, uint32_t rate) {
    test::write_sound16(path, 10240, 2, std::vector<int16_t>(2 * 3000, 1000));
    std::string bytes = test::read_text(path);
    const size_t fmt = bytes.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    for (int i = 0; i < 4; ++i) bytes[fmt + 12 + i] = static_cast<char>(rate >> (8 * i) & 0xFF);  // nSamplesPerSec
    test::write_text(path, bytes);
}

TEST(FilterProgram, SuccessPrintsOnlyTheSummaryLine) {
    ScratchDir dir;
    write_stereo_input(dir, "in.wav");
    const ProgramRun run = run_program(dir, "--ssb 2400 in.wav out.flac");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "0 samples clipped\n");
    EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.flac"}));

    const ProgramRun quiet = run_program(dir, "-q in.wav out.flac");
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(FilterProgram, HelpListsEveryOptionAndTheExitCodes) {
    ScratchDir dir;
    const ProgramRun run = run_program(dir, "--help");
    EXPECT_EQ(run.code, 0);
    for (const char* word : {"--cw", "--ssb", "--bypass", "--cw-width", "--ssb-edges", "--pitch", "--channel",
                             "--mono", "--print-taps", "--quiet", "--help", "--sharp", "--min-phase", "default 600", "--notch",
                             "--auto-notch", "--nr2", "--nr2-level", "--apf", "--apf-gain",
                             "--apf-width", "--nb", "--nb-level", "--agc", "--volume DB", "--binaural", "Bypass, 100..4000 Hz", "Exit status", "standard output could not be written",
                             "NaN", "infinite", "fewer frames than its header", "MP3 8000", "Vorbis up to 200000 Hz",
                             "nohup", "Permission denied", "symbolic link", "--output-format", "reads standard input",
                             "not\natomically", "Broken pipe", "-t TYPE", "-r RATE", "-c CHANNELS",
                             "-e signed|unsigned|float", "-b BITS", "| aplay", "gets a note", "is silent while",
                             "FLAC file whose decoder stops early", "no run holds it"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

// Every kind of bad input: the right exit code (2 for what the command line
// asks that cannot be done, 1 for what goes wrong with a file), one line on
// standard error naming the problem, and the folder exactly as it was.
TEST(FilterProgram, BadInputFailsCleanlyAndLeavesNoOutput) {
    struct Case {
        const char* args;
        int code;
        const char* says;
        const char* never = nullptr;  // words that would blame the wrong thing
    };
    const Case cases[] = {
        {"missing.wav out.wav", 1, "no such file"},
        {"folder out.wav", 1, "directory"},
        {"text.wav out.wav", 1, "not a sound file"},
        {"empty.flac out.wav", 1, "not a sound file"},
        {"rate-2147483647.wav out.wav", 1, "a sample rate of 2147483647 Hz, outside 1000..1000000 Hz"},
        {"rate-1000001.wav out.wav", 1, "a sample rate of 1000001 Hz"},
        {"rate-999.wav out.wav", 1, "a sample rate of 999 Hz"},
        {"in.wav full.wav", 1, "cannot write OUTPUT 'full.wav': No space left on device", "Hz"},
        {"in.wav full.flac", 1, "cannot write OUTPUT 'full.flac': No space left on device", "decoder"},
        {"in.wav out.opus", 2, "Opus cannot hold sound at 10240 Hz"},
        {"in.wav nofolder/out.wav", 1, "cannot create OUTPUT"},
        {"--pitch 99999999999 in.wav out.wav", 2, "--pitch: '99999999999' is outside 100..4000 Hz"},
        {"--cw -99999999999 in.wav out.wav", 2, "--cw: '-99999999999' is not one of"},
        {"--channel 4294967298 in.wav out.wav", 2, "--channel: '4294967298' is outside 1..65536"},
        {"--cw 300 in.wav out.wav", 2, "--cw: '300' is not one of 50, 100, 200, 400 or 800 Hz"},
        {"--ssb 2500 in.wav out.wav", 2, "--ssb"},
        {"--pitch abc in.wav out.wav", 2, "not a whole number"},
        {"--pitch 600Hz in.wav out.wav", 2, "not a whole number"},
        {"--pitch 50 in.wav out.wav", 2, "outside 100..4000"},
        {"--cw-width 5 in.wav out.wav", 2, "outside 10..800"},
        {"--ssb-edges 3000,2000 in.wav out.wav", 2, "above the high edge"},
        {"--ssb-edges 3000 in.wav out.wav", 2, "LOW,HIGH"},
        {"--ssb-edges 50,2000 in.wav out.wav", 2, "outside 100..3200"},
        {"--channel 3 in.wav out.wav", 2, "has 2 channels"},
        {"--channel 0 in.wav out.wav", 2, "outside"},
        {"--cw 400 --ssb 2400 in.wav out.wav", 2, "only one filter"},
        {"--frobnicate in.wav out.wav", 2, "unknown option"},
        {"--notch 50 in.wav out.wav", 2, "--notch: '50' is outside 100..4000 Hz"},
        {"--notch 500 --notch 600 --notch 700 --notch 800 --notch 900 in.wav out.wav", 2, "at most 4 notches"},
        // NR was removed: it measured worse than off everywhere.
        {"--nr in.wav out.wav", 2, "unknown option"},
        {"--nr-level 3 in.wav out.wav", 2, "unknown option"},
        {"--volume 30 in.wav out.wav", 2, "--volume: '30' is outside -40..20 dB"},
        {"--nb-level x in.wav out.wav", 2, "--nb-level: 'x' is not a whole number"},
        {"--binaural=yes in.wav out.wav", 2, "--binaural takes no value"},
        {"--apf-width 20 in.wav out.wav", 2, "outside 50..100"},
        {"--nr2=on in.wav out.wav", 2, "takes no value"},
        {"--mono=yes in.wav out.wav", 2, "takes no value"},
        {"in.wav out.wav --pitch", 2, "needs a value"},
        {"in.wav", 2, "expected INPUT and OUTPUT"},
        {"in.wav a.wav b.wav", 2, "too many files"},
        {"--print-taps in.wav", 2, "--print-taps"},
        {"in.wav in.wav", 2, "same file as INPUT"},
        {"in.wav ./folder/../in.wav", 2, "same file as INPUT"},
        {"in.wav hardlink.wav", 2, "same file as INPUT"},
        {"in.wav symlink.wav", 2, "same file as INPUT"},
        {"in.wav out.xyz", 2, "unknown output format"},
        {"in.wav out", 2, "no extension"},
        {"in.wav folder", 2, "is a folder"},
        {"-t raw in.raw out.wav", 2, "-t raw before INPUT needs the rate of its samples: -r RATE"},
        {"-r 48000 in.wav out.wav", 2, "add -t raw"},
        {"-t raw -r 500 in.raw out.wav", 2, "-r: '500' is outside 1000..1000000 Hz"},
        {"-t raw -r 2000k in.raw out.wav", 2, "-r: '2000k' is outside 1000..1000000 Hz"},
        {"-t raw -r 48000 -r 44100 in.raw out.wav", 2, "-r is given twice"},
        {"-t raw -r 48000 -c 0 in.raw out.wav", 2, "-c: '0' is outside 1..64 channels"},
        {"-t raw -r 48000 -e float -b 16 in.raw out.wav", 2, "-e float -b 16 before INPUT"},
        {"-t raw -r 48000 -e ulaw in.raw out.wav", 2, "-e: 'ulaw' is not signed, unsigned or float"},
        {"in.wav out.wav -t raw", 2, "put them before INPUT or OUTPUT"},
        {"in.wav -r 44100 out.wav", 2, "-r 44100 before OUTPUT: OUTPUT has INPUT's rate, 10240 Hz"},
        {"--output-format au in.wav -t raw out.raw", 2, "give one"},
        {"in.wav -e float out.mp3", 2, "compressed type"},
        {"in.wav -e unsigned -b 8 out.flac", 2, "with the samples -e and -b name"},
        {"--mono in.wav -c 2 out.wav", 2, "disagree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        write_stereo_input(dir, "in.wav");
        std::filesystem::create_directory(dir.file("folder"));
        test::write_text(dir.file("text.wav"), "this is not a sound file\n");
        test::write_text(dir.file("empty.flac"), "");
        test::write_text(dir.file("in.raw"), std::string(4000, '\x10'));
        std::filesystem::create_hard_link(dir.file("in.wav"), dir.file("hardlink.wav"));
        std::filesystem::create_symlink("in.wav", dir.file("symlink.wav"));
        std::filesystem::create_symlink("/dev/full", dir.file("full.wav"));
        std::filesystem::create_symlink("/dev/full", dir.file("full.flac"));
        for (const int rate : {2147483647, 1000001, 999}) {
            write_with_header_rate(dir.file("rate-" + std::to_string(rate) + ".wav"), rate);
        }
        const auto before = dir.names();
        const std::string input_bytes = test::read_text(dir.file("in.wav"));

        const ProgramRun run = run_program(dir, c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vortane-filter: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.never != nullptr) {
            EXPECT_EQ(run.err.find(c.never), std::string::npos) << run.err;
        }
        EXPECT_EQ(dir.names(), before);
        EXPECT_EQ(test::read_text(dir.file("in.wav")), input_bytes);
    }
}

// Each mistake in a value or an option, with the exact line: the option
// named, what was typed quoted, the range with its unit; the words the
// window program uses for the same mistakes.
TEST(FilterProgram, OptionMistakesGiveTheExactLine) {
    const struct {
        const char* args;
        const char* line;
    } cases[] = {
        {"--pitch 99999999999", "--pitch: '99999999999' is outside 100..4000 Hz"},
        {"--pitch=7OO", "--pitch: '7OO' is not a whole number in 100..4000 Hz"},
        {"--pitch 99", "--pitch: '99' is outside 100..4000 Hz"},
        {"--cw abc", "--cw: 'abc' is not one of 50, 100, 200, 400 or 800 Hz"},
        {"--ssb 2500", "--ssb: '2500' is not one of 1600, 2000, 2400, 2800 or 3200 Hz"},
        {"--cw-width 801", "--cw-width: '801' is outside 10..800 Hz"},
        {"--ssb-edges 50,2000", "--ssb-edges LOW: '50' is outside 100..3200 Hz"},
        {"--ssb-edges 300,x", "--ssb-edges HIGH: 'x' is not a whole number in 100..3600 Hz"},
        {"--channel 0", "--channel: '0' is outside 1..65536"},
        {"--nr2-level 41", "--nr2-level: '41' is outside 5..40 dB"},
        {"--nb-level x", "--nb-level: 'x' is not a whole number in 1..10"},
        {"--volume +3", "--volume: '+3' is not a whole number in -40..20 dB"},
        {"--notch 4001", "--notch: '4001' is outside 100..4000 Hz"},
        {"-t raw -r 48kk", "-r: '48kk' is not a whole number in 1000..1000000 Hz"},
        {"-t raw -r -1", "-r: '-1' is outside 1000..1000000 Hz"},
        {"-t raw -r 0k", "-r: '0k' is outside 1000..1000000 Hz"},
        {"-t raw -r 4294968k", "-r: '4294968k' is outside 1000..1000000 Hz"},
        {"-t raw -r 48000 -c 65", "-c: '65' is outside 1..64 channels"},
        {"-t raw -r 48000 -b 4", "-b: '4' is outside 8..64 bits"},
        {"-t raw -r", "-r needs a value"},
        {"--frobnicate", "unknown option --frobnicate (see --help)"},
        {"--nr", "unknown option --nr (see --help)"},
        {"--agc=1", "--agc takes no value"},
        {"--pitch", "--pitch needs a value"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The value-less cases end the line; the others have their files after.
        const std::string args(c.args);
        const bool last = args.ends_with("--pitch") || args.ends_with("-r");
        const ProgramRun run = run_program(dir, args + (last ? "" : " in.wav out.wav"));
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, std::string("vortane-filter: ") + c.line + "\n");
    }
    EXPECT_TRUE(dir.names().empty());
}

// The manual page documents every option --help lists, and no other; neither
// names in its prose an option the program does not take.
TEST(FilterProgram, ManualPageListsTheOptionsOfHelp) {
    ScratchDir dir;
    const std::string help_text = run_program(dir, "--help").out;
    const std::set<std::string> help = test::help_options(help_text);
    const std::set<std::string> man = test::man_page_options(VORTANE_FILTER_MAN_PAGE);
    EXPECT_GT(help.size(), 30u);  // the extraction found the option column
    EXPECT_EQ(help, man) << "only in --help: " << test::missing_from(help, man)
                         << "\nonly in the manual page: " << test::missing_from(man, help);
    for (const std::string& text : {help_text, test::plain_roff(test::file_text(VORTANE_FILTER_MAN_PAGE))}) {
        for (const std::string& name : test::long_options_mentioned(text)) {
            EXPECT_TRUE(help.count(name) || name == "--option") << name << " is named but not taken";
        }
    }
}

// An option that changes nothing in the mode chosen gets one note line on
// standard error (not an error: the run completes); options that all take
// effect get none, and -q keeps quiet.
TEST(FilterProgram, OptionsWithoutEffectGetANote) {
    const struct {
        const char* options;
        std::vector<std::string> notes;
    } cases[] = {
        {"--ssb 2400 --apf", {"--apf has no effect with SSB or Bypass (the default): APF acts only in CW"}},
        {"--apf", {"--apf has no effect with SSB or Bypass"}},
        {"--cw 400 --auto-notch", {}},
        {"--nr2-level=30 --auto-notch", {"--nr2-level has no effect without --nr2"}},
        {"--cw 400 --nb-level 5", {"--nb-level has no effect without --nb"}},
        {"--cw 400 --nb --nb-level 5 --volume 6", {}},
        {"--ssb-edges 300,2400 --sharp", {"--sharp has no effect with SSB or Bypass"}},
        {"--min-phase", {"--min-phase has no effect with Bypass (the default)"}},
        {"--ssb 2400 --min-phase", {}},
        {"--bypass --pitch 700", {"--pitch has no effect with SSB or Bypass"}},
        {"--cw 400 --apf-gain 10 --apf-width 60", {"--apf-gain has no effect without --apf",
                                                    "--apf-width has no effect without --apf"}},
        {"--ssb 2800 --apf --apf-gain 10 --auto-notch --nr2 --nr2-level 10", {"--apf has no effect"}},
        {"--cw 200 --sharp --pitch 700 --apf --apf-gain 10 --auto-notch --notch 1000", {}},
        {"--ssb 2400 --auto-notch --nr2 --nr2-level 30", {}},
        {"-q --ssb 2400 --apf --nr2-level 12", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ScratchDir dir;
        write_stereo_input(dir, "in.wav");
        const ProgramRun run = run_program(dir, std::string(c.options) + " in.wav out.wav");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 3000);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(c.notes.size())) << run.err;
        for (const std::string& note : c.notes) {
            EXPECT_NE(run.err.find("vortane-filter: note: " + note), std::string::npos) << run.err;
        }
    }
}

// Runs the program as a user that is not root, for the tests of permissions
// (root may read and write any file). As root that is nobody; the build folder
// may lie where nobody may not go (under /root, or in a mktemp -d folder), so
// nobody gets scratch folders in a place it may enter, and its own copy of the
// program in another. As any other user the program runs as it is.
class Unprivileged {
public:
    Unprivileged() {
        if (::geteuid() != 0) return;
        launcher_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        namespace fs = std::filesystem;
        for (const fs::path& base : {fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp"),
                                     fs::path("/dev/shm")}) {
            if (std::system((launcher_ + "test -x '" + base.string() + "'").c_str()) == 0) {
                base_ = base;
                break;
            }
        }
        if (base_.empty()) {
            unusable_ = "nobody may enter no temporary folder (TMPDIR, /tmp, /var/tmp, /dev/shm)";
            return;
        }
        bin_.emplace(base_);
        fs::permissions(bin_->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        program_ = bin_->file("vortane-filter");
        fs::copy_file(VORTANE_FILTER_EXE, program_);
        if (std::system((launcher_ + "'" + program_ + "' --version >/dev/null 2>&1").c_str()) != 0) {
            unusable_ = "nobody cannot run a copy of the program in " + bin_->path().string();
        }
    }

    // Empty when the program can run unprivileged, else why not.
    const std::string& unusable() const { return unusable_; }
    const std::string& launcher() const { return launcher_; }
    const std::string& program() const { return program_; }

    // A fresh scratch folder the unprivileged user may enter and write to.
    void make_folder(std::optional<ScratchDir>& dir) const {
        if (base_.empty()) {
            dir.emplace();
            return;
        }
        dir.emplace(base_);
        std::filesystem::permissions(dir->path(), std::filesystem::perms::all);
    }

private:
    std::string launcher_;
    std::string program_ = VORTANE_FILTER_EXE;
    std::filesystem::path base_;
    std::optional<ScratchDir> bin_;
    std::string unusable_;
};

TEST(FilterProgram, UnreadableInputIsAFileError) {
    const Unprivileged user;
    if (!user.unusable().empty()) GTEST_SKIP() << user.unusable();
    std::optional<ScratchDir> dir;
    user.make_folder(dir);
    write_stereo_input(*dir, "in.wav");
    std::filesystem::permissions(dir->file("in.wav"), std::filesystem::perms::none);
    const ProgramRun run = run_program(*dir, "in.wav out.wav", user.launcher(), user.program());
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir->file("out.wav")));
}

// A failed run leaves an existing OUTPUT as it was; a good one replaces it.
TEST(FilterProgram, ExistingOutputIsReplacedOnlyBySuccess) {
    ScratchDir dir;
    write_stereo_input(dir, "in.wav");
    test::write_text(dir.file("out.wav"), "old");
    EXPECT_EQ(run_program(dir, "missing.wav out.wav").code, 1);
    EXPECT_EQ(run_program(dir, "--cw 123 in.wav out.wav").code, 2);
    EXPECT_EQ(test::read_text(dir.file("out.wav")), "old");

    EXPECT_EQ(run_program(dir, "in.wav out.wav").code, 0);
    EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 3000);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.wav"}));
}

struct FileFacts {
    bool symlink = false;
    std::filesystem::file_type type = std::filesystem::file_type::none;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

FileFacts facts(const std::string& path) {
    FileFacts f;
    f.symlink = std::filesystem::is_symlink(path);
    f.type = std::filesystem::status(path).type();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.mode = st.st_mode & 07777;
        f.owner = st.st_uid;
        f.group = st.st_gid;
    }
    return f;
}

// What is at OUTPUT is respected as a careful tool does: a file the user may
// not write is refused, a symbolic link is written through, a device is
// written in place, and a replaced file keeps its mode and owner.
TEST(FilterProgram, ExistingOutputIsRespected) {
    const std::string old_text = "old";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> setup;
        const char* args;
        bool unprivileged;  // run as a user that is not root (and not the files' owner)
        bool needs_root;    // the setup gives a file to another user
        int code;
        const char* says;  // in the error line; "" for success
        std::function<void(const ScratchDir&)> check;
    };
    const auto sound_of_3000 = [](const std::string& path) { EXPECT_EQ(test::read_sound(path).frames(), 3000); };
    const std::vector<Case> cases = {
        {"read-only file is refused",
         [&](const ScratchDir& d) {
             test::write_text(d.file("out.wav"), old_text);
             std::filesystem::permissions(d.file("out.wav"), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::others_read);
         },
         "in.wav out.wav", true, false, 1, "Permission denied",
         [&](const ScratchDir& d) { EXPECT_EQ(test::read_text(d.file("out.wav")), old_text); }},
        {"private file of another user keeps mode and owner",
         [&](const ScratchDir& d) {
             test::write_text(d.file("out.wav"), old_text);
             ASSERT_EQ(::chown(d.file("out.wav").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(d.file("out.wav").c_str(), 0600), 0);
         },
         "in.wav out.wav", false, true, 0, "",
         [&](const ScratchDir& d) {
             sound_of_3000(d.file("out.wav"));
             const FileFacts f = facts(d.file("out.wav"));
             EXPECT_EQ(f.mode, 0600u);
             EXPECT_EQ(f.owner, 65534u);
             EXPECT_EQ(f.group, 65534u);
         }},
        {"group-readable file keeps its mode",
         [&](const ScratchDir& d) {
             test::write_text(d.file("out.wav"), old_text);
             ASSERT_EQ(::chmod(d.file("out.wav").c_str(), 0640), 0);
         },
         "in.wav out.wav", false, false, 0, "",
         [&](const ScratchDir& d) { EXPECT_EQ(facts(d.file("out.wav")).mode, 0640u); }},
        {"symbolic link is written through to its target",
         [&](const ScratchDir& d) {
             std::filesystem::create_directory(d.file("elsewhere"));
             test::write_text(d.file("elsewhere/real.wav"), old_text);
             std::filesystem::create_symlink("elsewhere/real.wav", d.file("out.wav"));
         },
         "in.wav out.wav", false, false, 0, "",
         [&](const ScratchDir& d) {
             EXPECT_TRUE(facts(d.file("out.wav")).symlink);
             sound_of_3000(d.file("elsewhere/real.wav"));
             EXPECT_EQ(std::filesystem::directory_iterator(d.file("elsewhere"))->path().filename(), "real.wav");
         }},
        {"device is written in place",
         [&](const ScratchDir& d) { std::filesystem::create_symlink("/dev/null", d.file("out.wav")); },
         "in.wav out.wav", false, false, 0, "",
         [&](const ScratchDir& d) {
             EXPECT_TRUE(facts(d.file("out.wav")).symlink);
             EXPECT_EQ(facts("/dev/null").type, std::filesystem::file_type::character);
         }},
        {"symbolic link to nothing is refused",
         [&](const ScratchDir& d) { std::filesystem::create_symlink("missing/x.wav", d.file("out.wav")); },
         "in.wav out.wav", false, false, 1, "symbolic link to a missing file",
         [&](const ScratchDir& d) { EXPECT_TRUE(facts(d.file("out.wav")).symlink); }},
        {"new file gets the usual mode",
         [&](const ScratchDir&) {}, "in.wav out.wav", false, false, 0, "",
         [&](const ScratchDir& d) {
             const mode_t mask = ::umask(0);
             ::umask(mask);
             EXPECT_EQ(facts(d.file("out.wav")).mode, 0666u & ~mask);
         }},
    };
    const Unprivileged user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root may give a file away
        if (c.unprivileged && !user.unusable().empty()) {
            std::cout << "row skipped: " << c.name << ": " << user.unusable() << "\n";
            continue;
        }
        std::optional<ScratchDir> folder;
        if (c.unprivileged) {
            user.make_folder(folder);
        } else {
            folder.emplace();
        }
        const ScratchDir& dir = *folder;
        write_stereo_input(dir, "in.wav");
        c.setup(dir);
        const auto before = dir.names();
        const std::string args = "-q " + std::string(c.args);
        const ProgramRun run =
            c.unprivileged ? run_program(dir, args, user.launcher(), user.program()) : run_program(dir, args);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.code == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        EXPECT_EQ(dir.names(), (c.code == 0 ? [&] { auto n = before; n.insert("out.wav"); return n; }() : before))
            << "no partial file remains";
        c.check(dir);
    }
}

// Every name the file system takes works as OUTPUT, up to its longest.
TEST(FilterProgram, LongestOutputNamesWork) {
    for (size_t length : {size_t{240}, size_t{255}}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        write_stereo_input(dir, "in.wav");
        const std::string name = std::string(length - 4, 'a') + ".wav";
        const ProgramRun run = run_program(dir, "-q in.wav " + name);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", name}));
    }
    // And a longest name of two-byte characters.
    ScratchDir dir;
    write_stereo_input(dir, "in.wav");
    std::string name;
    while (name.size() + 2 + 4 <= 255) name += "\xc3\xa9";  // é
    name += ".wav";
    const ProgramRun run = run_program(dir, "-q in.wav " + name);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", name}));
}

// A file cut short (its header promises more frames than it holds) is
// filtered as far as it goes, with exit 0 and one warning line that says so;
// a FLAC file whose decoder loses its way before the promised length alike.
TEST(FilterProgram, CutShortInputIsFilteredWithAWarning) {
    const struct {
        const char* name;
        int format;
        int64_t frame_bytes;  // of the samples, which come last; 0: compressed, cut at 40 % of the file
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
    };
    constexpr int64_t kFrames = 50000;  // FLAC decodes in blocks of 4096: some of them whole before the cut
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format));
        ScratchDir dir;
        std::vector<int16_t> noise(2 * kFrames);
        for (size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<int16_t>((k * 7919) % 20001) - 10000;
        test::write_sound16(dir.file(c.name), 10240, 2, noise, c.format);
        const auto size = static_cast<int64_t>(std::filesystem::file_size(dir.file(c.name)));
        const int64_t cut = c.frame_bytes == 0 ? size * 4 / 10 : size - (kFrames - 4000) * c.frame_bytes;
        std::filesystem::resize_file(dir.file(c.name), static_cast<uintmax_t>(cut));

        const ProgramRun run = run_program(dir, std::string("-q ") + c.name + " out.wav");
        EXPECT_EQ(run.code, 0) << run.err;
        const int64_t kept = test::read_sound(dir.file("out.wav")).frames();
        if (c.frame_bytes != 0) {
            EXPECT_EQ(kept, 4000);
        }
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kFrames);
        EXPECT_EQ(run.err.rfind("vortane-filter: warning: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(std::to_string(kept) + " of the " + std::to_string(kFrames) + " frames"),
                  std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Healthy MP3 files give no cut-short warning: libsndfile's length of an MP3
// is an estimate from its size, which the decoder's end may fall short of.
// Files made by sox (as users make them) and by libsndfile.
TEST(FilterProgram, HealthyMp3FilesGiveNoWarning) {
    ScratchDir dir;
    std::vector<std::string> files;
    const std::string sox = "sox -q -n -r 44100 -c 2 sox-stereo.mp3 synth 10.94 sine 600 && "
                            "sox -q -n -r 44100 -c 1 sox-mono.mp3 synth 3 sine 600 && "
                            "sox -q -n -r 8000 -c 1 sox-8k.mp3 synth 3 sine 600";
    if (std::system(("cd '" + dir.path().string() + "' && " + sox + " 2>/dev/null").c_str()) == 0) {
        files = {"sox-stereo.mp3", "sox-mono.mp3", "sox-8k.mp3"};
    } else {
        std::cout << "sox cannot write MP3 here (libsox-fmt-mp3): only libsndfile's file is tried\n";
    }
    std::vector<int16_t> tone(2 * 44100 * 3);
    for (size_t k = 0; k < tone.size(); ++k) tone[k] = static_cast<int16_t>(std::lround(8000 * std::sin(0.05 * k)));
    test::write_sound16(dir.file("libsndfile.mp3"), 44100, 2, tone, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    files.push_back("libsndfile.mp3");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ProgramRun run = run_program(dir, "-q " + file + " out.wav");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_GT(test::read_sound(dir.file("out.wav")).frames(), 20000);
    }
}

// Encodings with fixed or limited rates say which rate they cannot take and
// which they can (a usage error: another format must be chosen); at the rates
// they take they work.
TEST(FilterProgram, OutputFormatsSayWhichRatesTheyTake) {
    const struct {
        int rate;
        const char* output;
        int code;
        const char* says;
    } cases[] = {
        {10240, "out.mp3", 2, "MP3 cannot hold sound at 10240 Hz, INPUT's rate (it takes 8000, 11025, "},
        {44100, "out.mp3", 0, ""},
        {10240, "out.opus", 2, "Opus cannot hold sound at 10240 Hz"},
        {48000, "out.opus", 0, ""},
        {384000, "out.ogg", 2, "Ogg Vorbis cannot hold sound at 384000 Hz, INPUT's rate (it takes up to 200000 Hz)"},
        {200000, "out.ogg", 0, ""},
        {192001, "out.flac", 2, "FLAC cannot hold sound at 192001 Hz"},
        {384000, "out.flac", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.output);
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), c.rate, 1, std::vector<int16_t>(static_cast<size_t>(c.rate / 10), 500));
        const ProgramRun run = run_program(dir, std::string("-q in.wav ") + c.output);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.code != 0) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav"}));
        } else {
            EXPECT_EQ(test::read_sound(dir.file(c.output)).rate, c.rate);
        }
    }
}

// Memory does not grow with the ratio of the file's rate to 10240 Hz: files
// at the lowest and highest rates taken run within 64 MB of data.
TEST(FilterProgram, MemoryStaysBoundedAtExtremeRates) {
#ifdef VORTANE_SANITIZED
    GTEST_SKIP() << "sanitizers reserve memory beyond any small limit";
#endif
    const std::string limit = "prlimit --data=64000000 ";
    for (const auto& [rate, frames] : {std::pair{1000, 4000}, std::pair{1000000, 6000000}}) {
        SCOPED_TRACE(rate);
        ScratchDir dir;
        std::vector<int16_t> in(static_cast<size_t>(frames));
        for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<int16_t>(std::lround(8000 * std::sin(0.3 * k)));
        test::write_sound16(dir.file("in.wav"), rate, 1, in);
        const ProgramRun run = run_program(dir, "-q in.wav out.wav", limit);
        ASSERT_EQ(run.code, 0) << run.err;
        const test::Sound out = test::read_sound(dir.file("out.wav"));
        EXPECT_EQ(out.rate, rate);
        EXPECT_EQ(out.frames(), frames);
    }
}

// The writer's own guarantee, for failures midway: without commit() the
// temporary file goes and the target is untouched; with it, the target is
// complete and nothing else remains.
TEST(AtomicSoundWriter, OnlyCommitCreatesTheTarget) {
    ScratchDir dir;
    const std::vector<int16_t> frames(2 * 500, 7);
    {
        AtomicSoundWriter w(dir.file("out.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 10240);
        w.write(frames.data(), 500);
        EXPECT_EQ(dir.names().size(), 1u) << "the temporary file, beside the target";
        EXPECT_EQ(std::filesystem::path(w.temp_path()).parent_path(), dir.path());
    }
    EXPECT_TRUE(dir.names().empty());

    AtomicSoundWriter w(dir.file("out.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 10240);
    w.write(frames.data(), 500);
    w.commit();
    EXPECT_EQ(dir.names(), (std::set<std::string>{"out.wav"}));
    EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 500);
}

}  // namespace
}  // namespace vortane
