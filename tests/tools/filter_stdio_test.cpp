// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter in pipelines: "-" as INPUT reads standard input and as
// OUTPUT writes standard output, run as a shell runs it, with real pipes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/sound_test_files.h"
#include "tools/filter_tool.h"

namespace vortane {
namespace {

using test::ScratchDir;

const std::string kExe = "'" VORTANE_FILTER_EXE "'";

struct ShellRun {
    int code;         // of vortane-filter itself, not of the pipeline's last command
    std::string err;  // its standard error
};

// Runs `before | vortane-filter args | after` in dir with sh; before and after
// may be empty. The program's exit status is kept in a file, so a reader that
// stops early does not hide it.
ShellRun run_in_pipeline(const ScratchDir& dir, const std::string& before, const std::string& args,
                         const std::string& after) {
    const std::string status = dir.file("../" + dir.path().filename().string() + ".status");
    const std::string err = dir.file("../" + dir.path().filename().string() + ".stderr");
    std::string cmd = "cd '" + dir.path().string() + "' && ";
    if (!before.empty()) cmd += before + " | ";
    cmd += "{ " + kExe + " " + args + " 2>'" + err + "'; echo $? >'" + status + "'; }";
    if (!after.empty()) cmd += " | " + after;
    const int shell = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(shell)) << cmd;
    const std::string code = test::read_text(status);
    ShellRun r{code.empty() ? -1 : std::atoi(code.c_str()), test::read_text(err)};
    std::remove(status.c_str());
    std::remove(err.c_str());
    return r;
}

// A CW signal with a neighbour and a loud burst, so the filter changes every
// sample and some blocks come near full scale.
std::vector<int16_t> test_signal(int64_t frames, int channels, int rate) {
    std::vector<int16_t> s(static_cast<size_t>(frames * channels));
    for (int64_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double amp = k > frames / 2 && k < frames / 2 + 2000 ? 30000.0 : 9000.0;
        for (int c = 0; c < channels; ++c) {
            const double v = amp * std::sin(2 * M_PI * (600.0 + 150.0 * c) * t) + 3000.0 * std::sin(2 * M_PI * 1300.0 * t);
            s[static_cast<size_t>(k * channels + c)] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return s;
}

void expect_same_sound(const test::Sound& got, const test::Sound& want) {
    EXPECT_EQ(got.rate, want.rate);
    EXPECT_EQ(got.channels, want.channels);
    ASSERT_EQ(got.frames(), want.frames());
    for (size_t i = 0; i < want.samples.size(); ++i) {
        ASSERT_EQ(got.samples[i], want.samples[i]) << "sample " << i;
    }
}

// The same options through pipes give exactly the samples of the run on
// files, with only the sound on standard output (a stray line of text would
// break the stream or add frames) and the summary line on standard error.
TEST(FilterProgramPipes, PipesGiveTheSamplesOfTheRunOnFiles) {
    const struct {
        const char* name;
        const char* options;
        int rate;
        int channels;
        int input_format;
        const char* input;
    } cases[] = {
        {"CW 400, stereo WAV", "--cw 400", 10240, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav"},
        {"SSB, mono AU in, mono out", "--ssb 2400 --mono", 10240, 1, SF_FORMAT_AU | SF_FORMAT_PCM_16, "in.au"},
        {"notch and NR2 at 8000 Hz, AIFF", "--cw 200 --notch 1300 --nr2", 8000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         "in.aiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const int64_t frames = 3 * c.rate + 123;
        test::write_sound16(dir.file(c.input), c.rate, c.channels, test_signal(frames, c.channels, c.rate),
                            c.input_format);
        const std::string opts = std::string(c.options) + " ";
        const ShellRun files = run_in_pipeline(dir, "", opts + c.input + " ref.wav", "");
        ASSERT_EQ(files.code, 0) << files.err;
        const test::Sound ref = test::read_sound(dir.file("ref.wav"));
        ASSERT_EQ(ref.frames(), frames);
        const std::string cat = std::string("cat ") + c.input;

        const ShellRun in = run_in_pipeline(dir, cat, opts + "- from_pipe.wav", "");
        const ShellRun out = run_in_pipeline(dir, "", opts + c.input + " -", "cat >to_pipe.au");
        const ShellRun both = run_in_pipeline(dir, cat, opts + "- -", "cat >both.au");
        for (const ShellRun& r : {in, out, both}) {
            EXPECT_EQ(r.code, 0) << r.err;
        }
        // The summary goes where it always goes with a file OUTPUT, and to standard error with "-".
        EXPECT_EQ(in.err, "");
        EXPECT_NE(out.err.find("blocks came near full scale"), std::string::npos) << out.err;
        EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
        EXPECT_EQ(both.err, out.err);
        expect_same_sound(test::read_sound(dir.file("from_pipe.wav")), ref);
        expect_same_sound(test::read_sound(dir.file("to_pipe.au")), ref);
        expect_same_sound(test::read_sound(dir.file("both.au")), ref);
        EXPECT_EQ(test::read_sound(dir.file("both.au")).format, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    }
}

// Named streaming types: raw is the bare 16-bit little-endian samples, FLAC
// decodes to the same samples as the file run.
TEST(FilterProgramPipes, OutputFormatChoosesTheStreamedType) {
    ScratchDir dir;
    const int64_t frames = 5000;
    test::write_sound16(dir.file("in.wav"), 10240, 2, test_signal(frames, 2, 10240));
    ASSERT_EQ(run_in_pipeline(dir, "", "--cw 400 in.wav ref.wav", "").code, 0);
    const test::Sound ref = test::read_sound(dir.file("ref.wav"));

    ASSERT_EQ(run_in_pipeline(dir, "", "-q --cw 400 --output-format RAW in.wav -", "cat >out.raw").code, 0);
    const std::string raw = test::read_text(dir.file("out.raw"));
    ASSERT_EQ(raw.size(), ref.samples.size() * 2);
    for (size_t i = 0; i < ref.samples.size(); ++i) {
        const auto lo = static_cast<unsigned char>(raw[2 * i]);
        const auto hi = static_cast<unsigned char>(raw[2 * i + 1]);
        ASSERT_EQ(static_cast<int16_t>(lo | hi << 8), ref.samples[i]) << "sample " << i;
    }

    ASSERT_EQ(run_in_pipeline(dir, "", "-q --cw 400 --output-format=flac in.wav -", "cat >out.flac").code, 0);
    expect_same_sound(test::read_sound(dir.file("out.flac")), ref);
}

// Types that seek back to finish their header, and unknown types, are refused
// before anything is read or written: exit 2, one line, nothing on stdout.
TEST(FilterProgramPipes, TypesThatCannotStreamAreRefused) {
    const struct {
        const char* type;
        const char* says;
    } cases[] = {
        {"wav", "--output-format wav cannot go to standard output"},
        {"aiff", "cannot go to standard output"},
        {"caf", "cannot go to standard output"},
        {"w64", "cannot go to standard output"},
        {"xyz", "--output-format: unknown format 'xyz'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), 10240, 2, test_signal(3000, 2, 10240));
        const ShellRun r = run_in_pipeline(dir, "", std::string("--output-format ") + c.type + " in.wav -",
                                           "cat >stdout.bin");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("vortane-filter: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(test::read_text(dir.file("stdout.bin")), "");
    }
    // The same type to a named file is fine: --output-format overrides the extension there.
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 2, test_signal(3000, 2, 10240));
    EXPECT_EQ(run_in_pipeline(dir, "", "-q --output-format wav in.wav out.sound", "").code, 0);
    EXPECT_EQ(test::read_sound(dir.file("out.sound")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

// A reader that goes away (head) ends the run with exit 1 and one error line,
// not a hang and not a silent death by SIGPIPE. The input is far longer than
// a pipe holds.
TEST(FilterProgramPipes, ClosedStandardOutputIsOneErrorLine) {
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 2, test_signal(20 * 10240, 2, 10240));
    for (const char* input : {"in.wav", "-"}) {
        SCOPED_TRACE(input);
        const ShellRun r = run_in_pipeline(dir, std::string(input) == "-" ? "cat in.wav" : "",
                                           std::string("--cw 400 ") + input + " -", "head -c 10 >/dev/null");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "vortane-filter: cannot write to standard output: Broken pipe\n");
    }
}

// Runs run_filter_tool in a child whose standard input is a pipe fed with
// bytes, as if standard error were a terminal; returns what it wrote there.
std::string progress_text_with_stdin(const ScratchDir& dir, const std::vector<std::string>& args,
                                     const std::string& bytes) {
    int p[2];
    if (::pipe(p) != 0) return "pipe failed";
    const std::string err_path = dir.file("err.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[1]);
        ::dup2(p[0], STDIN_FILENO);
        std::FILE* err = std::fopen(err_path.c_str(), "w");
        std::FILE* out = std::fopen("/dev/null", "w");
        const int code = run_filter_tool(args, out, err, true);
        std::fclose(err);
        ::_exit(code);
    }
    ::close(p[0]);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(p[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(p[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return test::read_text(err_path);
}

// A long recording shows the progress bar on a terminal when read from a file;
// from a pipe its length is unknown, so no bar is drawn.
TEST(FilterProgramPipes, NoProgressBarWhenTheLengthIsUnknown) {
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 1, test_signal(40 * 10240, 1, 10240));
    const std::string from_file = progress_text_with_stdin(dir, {dir.file("in.wav"), dir.file("a.wav")}, "");
    EXPECT_NE(from_file.find("filtering ["), std::string::npos) << "a file of 40 s shows the bar";
    const std::string from_pipe = progress_text_with_stdin(dir, {"-", dir.file("b.wav")},
                                                         test::read_text(dir.file("in.wav")));
    EXPECT_EQ(from_pipe, "");
    EXPECT_EQ(test::read_sound(dir.file("b.wav")).frames(), 40 * 10240);
}

}  // namespace
}  // namespace vortane
