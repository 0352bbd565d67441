// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter in pipelines: "-" as INPUT reads standard input and as
// OUTPUT writes standard output, run as a shell runs it, with real pipes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <chrono>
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
// sample and some samples clip.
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
        EXPECT_NE(out.err.find("samples clipped"), std::string::npos) << out.err;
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

// Headerless samples through pipes (sox's -t raw, as SDR programs and aplay
// take them) give exactly the samples of the run on a file with a header
// holding the same ones; OUTPUT keeps INPUT's sample form unless -e and -b
// before it name another.
TEST(FilterProgramPipes, RawSamplesGiveTheSamplesOfTheRunOnFiles) {
    const struct {
        const char* form;  // -e and -b as sox spells them
        int subtype;
        int rate;
        int channels;
        const char* output_form;  // before OUTPUT
        int output_subtype;
        size_t output_bytes;      // per sample
    } cases[] = {
        {"-e signed -b 16", SF_FORMAT_PCM_16, 48000, 1, "", SF_FORMAT_PCM_16, 2},
        {"-e signed -b 16", SF_FORMAT_PCM_16, 10240, 2, "", SF_FORMAT_PCM_16, 2},
        {"-e float -b 32", SF_FORMAT_FLOAT, 48000, 1, "", SF_FORMAT_FLOAT, 4},
        {"-e float", SF_FORMAT_FLOAT, 10240, 1, "-e signed -b 16", SF_FORMAT_PCM_16, 2},
        {"-e signed -b 24", SF_FORMAT_PCM_24, 44100, 2, "", SF_FORMAT_PCM_24, 3},
        {"-e signed -b 32", SF_FORMAT_PCM_32, 8000, 1, "-e float -b 64", SF_FORMAT_DOUBLE, 8},
        {"-e unsigned -b 8", SF_FORMAT_PCM_U8, 22050, 1, "", SF_FORMAT_PCM_U8, 1},
        {"-b 8", SF_FORMAT_PCM_S8, 11025, 1, "-b 16", SF_FORMAT_PCM_16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " at " + std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                     " channels, out " + c.output_form);
        ScratchDir dir;
        const int64_t frames = c.rate + 321;
        std::vector<double> samples;
        for (int16_t v : test_signal(frames, c.channels, c.rate)) samples.push_back(v / 32768.0);
        test::write_sound_doubles(dir.file("in.raw"), c.rate, c.channels, samples,
                                  SF_FORMAT_RAW | c.subtype | SF_ENDIAN_LITTLE);
        test::write_sound_doubles(dir.file("in.wav"), c.rate, c.channels, samples,
                                  (c.subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | c.subtype);
        const std::string in_name = c.subtype == SF_FORMAT_PCM_S8 ? "in.aiff" : "in.wav";
        if (in_name != "in.wav") std::filesystem::rename(dir.file("in.wav"), dir.file(in_name));
        const std::string out_form = std::string(c.output_form) + " -t raw";

        ASSERT_EQ(run_in_pipeline(dir, "", "-q --cw 400 " + in_name + " " + out_form + " ref.raw", "").code, 0);
        const std::string raw_in = "-t raw -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " +
                                   c.form;
        const ShellRun piped = run_in_pipeline(dir, "cat in.raw", "-q --cw 400 " + raw_in + " - " + out_form + " -",
                                               "cat >out.raw");
        ASSERT_EQ(piped.code, 0) << piped.err;
        const std::string ref = test::read_text(dir.file("ref.raw"));
        EXPECT_EQ(ref.size(), static_cast<size_t>(frames * c.channels) * c.output_bytes);
        EXPECT_TRUE(test::read_text(dir.file("out.raw")) == ref) << "the piped samples differ from the file run's";

        // And a file OUTPUT with a header says which form it holds.
        ASSERT_EQ(run_in_pipeline(dir, "cat in.raw", "-q " + raw_in + " - " + c.output_form + " out.wav", "").code, 0);
        EXPECT_EQ(test::read_sound(dir.file("out.wav")).format, SF_FORMAT_WAV | c.output_subtype);
    }
}

// Feeds a running program's standard input and collects its standard output,
// without waiting for either to end.
class LiveRun {
public:
    // err_path: where its standard error goes; empty: the test's own.
    explicit LiveRun(const std::vector<std::string>& args, const std::string& err_path = "") {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (!err_path.empty()) {
                const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err < 0) ::_exit(126);
                ::dup2(err, STDERR_FILENO);
            }
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            std::vector<std::string> argv_text{VORTANE_FILTER_EXE};
            argv_text.insert(argv_text.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : argv_text) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        feed_ = in[1];
        from_ = out[0];
    }
    ~LiveRun() {
        if (feed_ >= 0) ::close(feed_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // Writes bytes to its input, collecting its output meanwhile (else both
    // pipes could fill, each side waiting for the other).
    void feed(const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            pollfd p[2] = {{feed_, POLLOUT, 0}, {from_, POLLIN, 0}};
            ASSERT_GT(::poll(p, 2, 60000), 0) << "the program neither reads nor writes";
            if (p[1].revents & POLLIN) read_some();
            if (p[0].revents & POLLOUT) {
                const size_t piece = std::min<size_t>(bytes.size() - done, 4096);
                const ssize_t n = ::write(feed_, bytes.data() + done, piece);
                ASSERT_GT(n, 0);
                done += static_cast<size_t>(n);
            }
        }
    }
    void end_input() {
        ::close(feed_);
        feed_ = -1;
    }

    // Collects output until `bytes` have come in all or the output ends. The
    // limit of a minute only keeps a program that waits for the end of its
    // input from hanging the suite.
    const std::string& collect_until(size_t bytes) {
        for (int waited = 0; got_.size() < bytes && waited < 600;) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 100) == 0) {
                ++waited;
                continue;
            }
            if (!read_some()) break;
        }
        return got_;
    }

    // Takes what output there is now, so the program never waits on a full pipe.
    void take_output() {
        pollfd p{from_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read_some()) {
        }
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool read_some() {
        char buf[65536];
        const ssize_t n = ::read(from_, buf, sizeof buf);
        if (n <= 0) return false;
        got_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int feed_ = -1;
    int from_ = -1;
    std::string got_;
};

// A live pipe is filtered as its data comes: with the input still open, the
// filtered samples of what has come so far come out (all but the last block
// and the converters' delay), and once it ends the whole output is exactly
// the file run's.
TEST(FilterProgramPipes, LivePipeIsFilteredAsItComes) {
    for (const int rate : {48000, 10240}) {
        SCOPED_TRACE(rate);
        ScratchDir dir;
        const int64_t frames = 3 * rate;
        std::vector<double> samples;
        for (int16_t v : test_signal(frames, 1, rate)) samples.push_back(v / 32768.0);
        test::write_sound_doubles(dir.file("in.raw"), rate, 1, samples,
                                  SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
        const std::string r = std::to_string(rate);
        ASSERT_EQ(run_in_pipeline(dir, "", "-q --cw 400 -t raw -r " + r + " in.raw -t raw ref.raw", "").code, 0);
        const std::string input = test::read_text(dir.file("in.raw"));
        const std::string ref = test::read_text(dir.file("ref.raw"));

        LiveRun live({"-q", "--cw", "400", "-t", "raw", "-r", r, "-", "-t", "raw", "-"});
        const size_t two_seconds = static_cast<size_t>(2 * rate) * 2;
        live.feed(input.substr(0, two_seconds));
        const std::string& early = live.collect_until(static_cast<size_t>(rate));  // half a second of output
        EXPECT_GE(early.size(), static_cast<size_t>(rate)) << "nothing came out before the input ended";
        live.feed(input.substr(two_seconds));
        live.end_input();
        const std::string& all = live.collect_until(ref.size() + 1);
        EXPECT_EQ(live.wait(), 0);
        EXPECT_TRUE(all == ref) << "got " << all.size() << " bytes, the file run " << ref.size();
    }
}

// A live pipe may never end, so a silent filtered channel is named once the
// stream has run a while, not at its end, and only once.
TEST(FilterProgramPipes, SilentChannelOfALivePipeIsNamedWhileItRuns) {
    ScratchDir dir;
    constexpr int kRate = 10240;
    const std::vector<int16_t> left = test_signal(12 * kRate, 1, kRate);
    std::string input;
    for (int16_t v : left) {
        for (int16_t s : {v, int16_t{0}}) {  // sound on the left, silence on the right (filtered by default)
            input.push_back(static_cast<char>(s & 0xFF));
            input.push_back(static_cast<char>((s >> 8) & 0xFF));
        }
    }
    const std::string err_path = dir.file("err.txt");
    LiveRun live({"-q", "-t", "raw", "-r", "10240", "-c", "2", "-", "-t", "raw", "-"}, err_path);
    live.feed(input.substr(0, input.size() * 11 / 12));
    std::string err;
    for (int i = 0; i < 600 && err.find('\n') == std::string::npos; ++i) {
        live.take_output();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        err = test::read_text(err_path);
    }
    EXPECT_EQ(err, "vortane-filter: warning: input channel 2, the one filtered, is silent while channel 1 is not: "
                   "choose it with --channel 1\n") << "with the input still open";
    live.feed(input.substr(input.size() * 11 / 12));
    live.end_input();
    live.collect_until(input.size() + 1);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(test::read_text(err_path), err) << "the warning came twice";
}

// Standard output that cannot be written is named with the system's reason,
// whatever the type and whichever write fails (the header's at the start, or
// an encoder's), never as if the rate or a decoder were at fault; standard
// output closed (>&-) is such a failure too, not a chance to write the sound
// into the next file opened.
TEST(FilterProgramPipes, StandardOutputThatCannotBeWrittenIsNamedAsSuch) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"in.wav - >/dev/full", "cannot write to standard output: No space left on device\n"},
        {"--output-format flac in.wav - >/dev/full", "cannot write to standard output: No space left on device\n"},
        {"--output-format raw in.wav - >/dev/full", "cannot write to standard output: No space left on device\n"},
        {"in.wav - >&-", "cannot write to standard output: Bad file descriptor\n"},
        {"--output-format flac in.wav - >&-", "cannot write to standard output: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), 10240, 2, test_signal(3000, 2, 10240));
        const std::string input = test::read_text(dir.file("in.wav"));
        const ShellRun r = run_in_pipeline(dir, "", std::string("-q ") + c.args, "");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("vortane-filter: ") + c.says);
        EXPECT_EQ(test::read_text(dir.file("in.wav")), input);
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

namespace vortane {
namespace {

// Sound that ends before what its header promises, or in the middle of a
// frame, is filtered as far as it goes and said in one warning line; a
// streaming writer's "unknown" size and whole raw frames say nothing.
TEST(FilterProgramPipes, InputThatEndsShortOrMidFrameIsSaid) {
    constexpr int64_t kFrames = 12000;
    const struct {
        const char* name;
        const char* before;     // the pipeline's first command; empty: INPUT is the file
        const char* input;      // INPUT and its options
        const char* warning;    // a part of the one warning line; empty: none
        int64_t frames;         // in OUTPUT
    } cases[] = {
        {"WAV cut short in a pipe", "head -c 24044 in.wav", "-", "ends after 6000 of the 12000 frames", 6000},
        {"WAV of unknown size in a pipe", "cat streamed.wav", "-", "", kFrames},
        {"whole WAV in a pipe", "cat in.wav", "-", "", kFrames},
        {"raw with a partial frame", "", "-t raw -r 10240 -c 2 -e signed -b 16 odd.raw",
         "ends in a partial frame: its last 3 bytes", kFrames},
        {"raw with a partial frame in a pipe", "cat odd.raw", "-t raw -r 10240 -c 2 -e signed -b 16 -",
         "ends in a partial frame: its last 3 bytes", kFrames},
        {"raw of whole frames in a pipe", "cat in.raw", "-t raw -r 10240 -c 2 -e signed -b 16 -", "", kFrames},
    };
    ScratchDir dir;
    const std::vector<int16_t> signal = test_signal(kFrames, 2, 10240);
    test::write_sound16(dir.file("in.wav"), 10240, 2, signal, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::write_sound16(dir.file("in.raw"), 10240, 2, signal, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
    {
        std::ofstream odd(dir.file("odd.raw"), std::ios::binary);
        odd << test::read_text(dir.file("in.raw")) << "xyz";
        // As streaming writers leave it: the sizes say "as long as it goes".
        std::string wav = test::read_text(dir.file("in.wav"));
        ASSERT_EQ(wav.compare(36, 4, "data"), 0);
        wav.replace(4, 4, "\xff\xff\xff\x7f");
        wav.replace(40, 4, "\x00\xf0\xff\x7f", 4);
        std::ofstream(dir.file("streamed.wav"), std::ios::binary) << wav;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellRun run = run_in_pipeline(dir, c.before, std::string("-q ") + c.input + " out.wav", "");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), c.frames);
        if (std::string(c.warning).empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind("vortane-filter: warning: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

}  // namespace
}  // namespace vortane
