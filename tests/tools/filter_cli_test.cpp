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
#include <optional>
#include <string>
#include <vector>

#include "tools/atomic_sound_writer.h"
#include "tests/tools/sound_test_files.h"

namespace vortane {
namespace {

using test::ScratchDir;

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the program in dir with the given (shell-safe) arguments;
// launcher, if given, runs the program (e.g. as another user).
ProgramRun run_program(const ScratchDir& dir, const std::string& args, const std::string& launcher = "") {
    const std::string out = dir.path().parent_path() / (dir.path().filename().string() + ".stdout");
    const std::string err = dir.path().parent_path() / (dir.path().filename().string() + ".stderr");
    const std::string cmd = "cd '" + dir.path().string() + "' && " + launcher + "'" VORTANE_FILTER_EXE "' " + args +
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

TEST(FilterProgram, SuccessPrintsOnlyTheSummaryLine) {
    ScratchDir dir;
    write_stereo_input(dir, "in.wav");
    const ProgramRun run = run_program(dir, "--ssb 2400 in.wav out.flac");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "0 of 3 blocks came near full scale (output above 32000)\n");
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
                             "--mono", "--print-taps", "--quiet", "--help", "--sharp", "default 600", "--notch",
                             "--auto-notch", "--nr2", "--nr2-level", "--apf", "--apf-gain",
                             "--apf-width", "Bypass, 100..4000 Hz", "Exit status", "standard output could not be written",
                             "NaN", "infinite", "fewer frames than its header", "MP3 8000", "Vorbis up to 200000 Hz",
                             "nohup", "Permission denied", "symbolic link", "--output-format", "reads standard input",
                             "not\natomically", "Broken pipe"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

// Every kind of bad input: the right exit code, one line on standard error
// naming the problem, and the folder exactly as it was.
TEST(FilterProgram, BadInputFailsCleanlyAndLeavesNoOutput) {
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"missing.wav out.wav", 1, "no such file"},
        {"folder out.wav", 1, "directory"},
        {"text.wav out.wav", 1, "not a sound file"},
        {"empty.flac out.wav", 1, "not a sound file"},
        {"in.wav out.opus", 1, "Opus"},  // libsndfile refuses 10240 Hz Opus after the file is made
        {"in.wav nofolder/out.wav", 1, "cannot create OUTPUT"},
        {"--cw 300 in.wav out.wav", 2, "--cw: 300 is not one of 800, 400, 200, 100, 50"},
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
        {"--notch 50 in.wav out.wav", 2, "--notch: 50 is outside 100..4000"},
        {"--notch 500 --notch 600 --notch 700 --notch 800 --notch 900 in.wav out.wav", 2, "at most 4 notches"},
        // NR was removed: it measured worse than off everywhere.
        {"--nr in.wav out.wav", 2, "unknown option"},
        {"--nr-level 3 in.wav out.wav", 2, "unknown option"},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        write_stereo_input(dir, "in.wav");
        std::filesystem::create_directory(dir.file("folder"));
        test::write_text(dir.file("text.wav"), "this is not a sound file\n");
        test::write_text(dir.file("empty.flac"), "");
        std::filesystem::create_hard_link(dir.file("in.wav"), dir.file("hardlink.wav"));
        std::filesystem::create_symlink("in.wav", dir.file("symlink.wav"));
        const auto before = dir.names();
        const std::string input_bytes = test::read_text(dir.file("in.wav"));

        const ProgramRun run = run_program(dir, c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vortane-filter: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(dir.names(), before);
        EXPECT_EQ(test::read_text(dir.file("in.wav")), input_bytes);
    }
}

TEST(FilterProgram, UnreadableInputIsAFileError) {
    ScratchDir dir;
    write_stereo_input(dir, "in.wav");
    std::filesystem::permissions(dir.file("in.wav"), std::filesystem::perms::none);
    // Root reads any file: run the program as nobody instead, in a folder it may write to.
    std::string as_user;
    if (::geteuid() == 0) {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        const std::string can_run = as_user + "test -x '" VORTANE_FILTER_EXE "'";
        if (std::system(can_run.c_str()) != 0) GTEST_SKIP() << "nobody may not run the program from this folder";
    }
    const ProgramRun run = run_program(dir, "in.wav out.wav", as_user);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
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

// The prefix that runs the program as nobody when the tests run as root (root
// may write any file), or "" as any other user; nullopt when nobody cannot.
std::optional<std::string> as_unprivileged(const ScratchDir& dir) {
    if (::geteuid() != 0) return std::string();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string can_run = as_user + "test -x '" VORTANE_FILTER_EXE "'";
    if (std::system(can_run.c_str()) != 0) return std::nullopt;
    return as_user;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root may give a file away
        ScratchDir dir;
        write_stereo_input(dir, "in.wav");
        c.setup(dir);
        std::string launcher;
        if (c.unprivileged) {
            const auto as_user = as_unprivileged(dir);
            if (!as_user) {
                ADD_FAILURE() << "nobody may not run the program from this folder";
                continue;
            }
            launcher = *as_user;
        }
        const auto before = dir.names();
        const ProgramRun run = run_program(dir, "-q " + std::string(c.args), launcher);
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
// filtered as far as it goes, with exit 0 and one warning line that says so.
TEST(FilterProgram, CutShortInputIsFilteredWithAWarning) {
    const struct {
        const char* name;
        int format;
        int64_t frame_bytes;
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format));
        ScratchDir dir;
        test::write_sound16(dir.file(c.name), 10240, 2, std::vector<int16_t>(2 * 10000, 1000), c.format);
        const auto size = static_cast<int64_t>(std::filesystem::file_size(dir.file(c.name)));
        const int64_t header = size - 10000 * c.frame_bytes;  // the samples come last
        std::filesystem::resize_file(dir.file(c.name), static_cast<uintmax_t>(header + 4000 * c.frame_bytes));

        const ProgramRun run = run_program(dir, std::string("-q ") + c.name + " out.wav");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err.rfind("vortane-filter: warning: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("4000 of the 10000 frames"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 4000);
    }
}

// Encodings with fixed or limited rates say which rate they cannot take and
// which they can; at the rates they take they work.
TEST(FilterProgram, OutputFormatsSayWhichRatesTheyTake) {
    const struct {
        int rate;
        const char* output;
        int code;
        const char* says;
    } cases[] = {
        {10240, "out.mp3", 1, "MP3 cannot hold sound at 10240 Hz, INPUT's rate (it takes 8000, 11025, "},
        {44100, "out.mp3", 0, ""},
        {10240, "out.opus", 1, "Opus cannot hold sound at 10240 Hz"},
        {48000, "out.opus", 0, ""},
        {384000, "out.ogg", 1, "Ogg Vorbis cannot hold sound at 384000 Hz, INPUT's rate (it takes up to 200000 Hz)"},
        {200000, "out.ogg", 0, ""},
        {192001, "out.flac", 1, "FLAC cannot hold sound at 192001 Hz"},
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
// at 1 Hz and at 50 MHz (rates libsndfile accepts) run within 64 MB of data.
TEST(FilterProgram, MemoryStaysBoundedAtExtremeRates) {
#ifdef VORTANE_SANITIZED
    GTEST_SKIP() << "sanitizers reserve memory beyond any small limit";
#endif
    const std::string limit = "prlimit --data=64000000 ";
    for (const auto& [rate, frames] : {std::pair{1, 4000}, std::pair{50000000, 6000000}}) {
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
