// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter --decode as a user runs it, on Morse keyed by ebook2cw in
// sox's white noise: the text alone on standard output, the speed on
// standard error, nothing on noise or silence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/cw_signals.h"
#include "tests/tools/filter_run.h"

namespace vortane {
namespace {

using test::ScratchDir;

using test::ProgramRun;
using test::run_program;

constexpr double kPeak = 1464.0;  // -27 dBFS

struct SpeedCase {
    int wpm;
    double snr_db;  // key-down power against the noise in 2.5 kHz
    // Counts from the start of the text: 3 drops "CQ " from "CQ CQ DE ...", and the rest must
    // still match exactly.
    size_t learnt_after;  // characters that may go astray while a speed far from 20 WPM is learnt
};

class DecodeAtSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(DecodeAtSpeed, CopiesTheTextExactly) {
    const SpeedCase c = GetParam();
    ScratchDir dir;
    const std::string text = "CQ CQ DE DL2XYZ K PARIS 599 73";
    const auto cw = test::keyed(dir, text, c.wpm, 700, kPeak);
    // The noise runs one second past the keying, so the last character is followed by noise and
    // not by the end of the file.
    const auto noise = test::white_noise(dir, cw.size() / double{test::kCwRate} + 1.0,
                                         test::noise_rms_for(kPeak, c.snr_db, 2500.0));
    test::write_mix(dir.file("in.wav"), cw, noise);

    const ProgramRun run = run_program(dir, "--cw 400 --pitch 700 --decode in.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string tail = text.substr(c.learnt_after) + "\n";
    // Must stop the test here: with output shorter than the tail, the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    // Caps what may come before the tail. With learnt_after 0 the two checks together demand the
    // exact text and one line end.
    EXPECT_LE(run.out.size(), text.size() + 1) << run.out;
    const size_t at = run.err.find("last speed ");
    ASSERT_NE(at, std::string::npos) << run.err;
    // 11 is the length of "last speed ", so atof starts at the number. At 20 WPM anything from 18
    // to 22 passes.
    EXPECT_NEAR(std::atof(run.err.c_str() + at + 11), c.wpm, 0.1 * c.wpm) << run.err;
}

// The speed alone names each case, so two cases at the same WPM would clash; gtest needs unique
// names.
INSTANTIATE_TEST_SUITE_P(Speeds, DecodeAtSpeed,
                         ::testing::Values(SpeedCase{12, 3.0, 0}, SpeedCase{20, 0.0, 0}, SpeedCase{30, 3.0, 0},
                                           SpeedCase{45, 10.0, 3}),
                         [](const auto& info) { return std::to_string(info.param.wpm) + "wpm"; });

TEST(Decode, FollowsASpeedChangeBothWays) {
    ScratchDir dir;
    // Starts at 14 WPM, and the |w marks switch to 36 and back to 14. They are commands to
    // ebook2cw, so they must not be looked for in the decoded text.
    const auto cw = test::keyed(dir, "SLOW TEXT HERE |w36 NOW FAST TEXT |w14 AND SLOW AGAIN", 14, 650, kPeak);
    const auto noise = test::white_noise(dir, cw.size() / double{test::kCwRate} + 1.0,
                                         test::noise_rms_for(kPeak, 6.0, 2500.0));
    test::write_mix(dir.file("in.wav"), cw, noise);
    const ProgramRun run = run_program(dir, "--cw 400 --pitch 650 --decode in.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    // The character at each change may go astray while the new speed is learnt.
    EXPECT_NE(run.out.find("SLOW TEXT"), std::string::npos) << run.out;
    // The search leaves out "NOW", the word keyed right after the change, and below likewise
    // "AND".
    EXPECT_NE(run.out.find("FAST TEXT"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SLOW AGAIN"), std::string::npos) << run.out;
}

TEST(Decode, PrintsNothingOnSilenceOrNoise) {
    ScratchDir dir;
    test::write_mix(dir.file("silence.wav"), std::vector<double>(20 * test::kCwRate, 0.0), {});
    // An RMS of about 1481, the same noise as in the 20 WPM case above, but without a signal in
    // it.
    const auto noise = test::white_noise(dir, 60.0, test::noise_rms_for(kPeak, 0.0, 2500.0));
    // Replaces the noise.wav that white_noise left in the same directory; its samples are already
    // in memory, so nothing is lost.
    test::write_mix(dir.file("noise.wav"), noise, {});

    const ProgramRun silence = run_program(dir, "--cw 400 --pitch 700 --decode silence.wav");
    EXPECT_EQ(silence.code, 0);
    EXPECT_EQ(silence.out, "");
    const ProgramRun hiss = run_program(dir, "--cw 400 --pitch 700 --decode noise.wav");
    EXPECT_EQ(hiss.code, 0);
    EXPECT_LE(hiss.out.size(), 3u) << hiss.out;  // at most two stray characters and the line's end
}

TEST(Decode, WritesTheSoundToo) {
    ScratchDir dir;
    const auto cw = test::keyed(dir, "TEST", 20, 700, kPeak);
    test::write_mix(dir.file("in.wav"), cw, {});
    const ProgramRun run = run_program(dir, "--cw 400 --pitch 700 --decode in.wav out.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "TEST\n");
    // Equal lengths show that decoding neither cuts the end of the sound nor adds to it.
    EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), static_cast<int64_t>(cw.size()));
}

TEST(Decode, RefusesWhatCannotWork) {
    ScratchDir dir;
    // A real, readable input, so that a refusal below comes from the options and not from a
    // missing file.
    test::write_mix(dir.file("in.wav"), std::vector<double>(1024, 0.0), {});
    for (const char* args : {"--ssb 2400 --decode in.wav", "--decode in.wav", "--cw 400 --decode in.wav -",
                             "--bypass --track in.wav out.wav", "--cw 400 in.wav"}) {
        const ProgramRun run = run_program(dir, args);
        // Code 2 with nothing on standard output: a refusal must not leave partial text for
        // whatever reads the output.
        EXPECT_EQ(run.code, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_NE(run.err.find("vortane-filter: "), std::string::npos) << args;
    }
}

}  // namespace
}  // namespace vortane
