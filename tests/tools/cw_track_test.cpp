// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter --track on tones from sox in sox's white noise: the pitch
// moves onto the nearest steady tone within 150 Hz, follows its drift, and
// stays where it is on noise alone or with no tone in reach.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/cw_signals.h"

namespace vortane {
namespace {

using test::ScratchDir;

constexpr double kPeak = 1464.0;  // -27 dBFS

// A tone (sox synth's frequency argument: "690", or "600:620" for a linear sweep) of amplitude peak.
std::vector<double> tone(const ScratchDir& dir, const std::string& freq, double seconds, double peak) {
    test::run_shell("sox -D -n -r 10240 -c 1 -b 32 -e floating-point '" + dir.file("tone.wav") + "' synth " +
                    std::to_string(seconds) + " sine " + freq);
    std::vector<double> x = test::mono(dir.file("tone.wav"));
    for (double& v : x) v *= peak / 32768.0;  // sox's sine is at full scale
    return x;
}

struct Tracked {
    bool locked = false;
    double tone = 0.0;
    int pitch = 0;
};

// Runs --track at a pitch of 600 Hz behind the filter (CW 400 unless told) on in.wav and reads the closing note.
Tracked track(const ScratchDir& dir, const std::string& filter = "--cw 400") {
    const std::string cmd = "cd '" + dir.path().string() + "' && '" VORTANE_FILTER_EXE "' -q " + filter +
                            " --pitch 600 --track in.wav out.wav 2>stderr.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string err = test::read_text(dir.file("stderr.txt"));
    Tracked t;
    if (const size_t at = err.find("tracked tone at "); at != std::string::npos) {
        t.locked = true;
        t.tone = std::atof(err.c_str() + at + 16);
    }
    const size_t p = err.find("pitch ");
    EXPECT_NE(p, std::string::npos) << err;
    if (p != std::string::npos) t.pitch = std::atoi(err.c_str() + p + 6);
    return t;
}

struct TrackCase {
    const char* name;
    std::string freq;       // the wanted tone, as sox's synth takes it
    double seconds;
    double expect_hz;       // where it ends
};

class TrackTone : public ::testing::TestWithParam<TrackCase> {};

// 0 dB SNR in 500 Hz, starting 90 Hz and 140 Hz off the pitch either way, and a drift of 5 Hz/s.
TEST_P(TrackTone, PitchEndsWithinTwoHertzOfTheTone) {
    const TrackCase c = GetParam();
    ScratchDir dir;
    const auto x = tone(dir, c.freq, c.seconds, kPeak);
    test::write_mix(dir.file("in.wav"), x, test::white_noise(dir, c.seconds, test::noise_rms_for(kPeak, 0.0, 500.0)));
    const Tracked t = track(dir);
    ASSERT_TRUE(t.locked);
    EXPECT_NEAR(t.tone, c.expect_hz, 2.0);
    EXPECT_NEAR(t.pitch, c.expect_hz, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Tones, TrackTone,
                         ::testing::Values(TrackCase{"up90", "690", 2.0, 690.0},
                                           TrackCase{"down140", "460", 2.0, 460.0},
                                           TrackCase{"up143", "743", 2.0, 743.0},
                                           TrackCase{"drift5HzPerSecond", "600:620", 4.0, 620.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Track, TakesTheNearestToneNotTheLoudest) {
    ScratchDir dir;
    const auto near = tone(dir, "640", 3.0, kPeak);
    const auto loud = tone(dir, "530", 3.0, 3.0 * kPeak);
    std::vector<double> both(near.size());
    for (size_t k = 0; k < both.size(); ++k) both[k] = near[k] + loud[k];
    test::write_mix(dir.file("in.wav"), both, test::white_noise(dir, 3.0, test::noise_rms_for(kPeak, 6.0, 500.0)));
    const Tracked t = track(dir);
    ASSERT_TRUE(t.locked);
    EXPECT_NEAR(t.tone, 640.0, 2.0);
}

// The tracker listens before the band-pass: a tone 120 Hz off, far outside
// the narrow filters, is found as well through every CW width, Sharp or not.
TEST(Track, PullsInFromOutsideEveryPassBand) {
    ScratchDir dir;
    const double seconds = 0.7;
    const auto x = tone(dir, "720", seconds, kPeak);
    test::write_mix(dir.file("in.wav"), x, test::white_noise(dir, seconds, test::noise_rms_for(kPeak, 0.0, 500.0)));
    for (const char* filter : {"--cw 800", "--cw 200", "--cw 50", "--sharp --cw 100", "--sharp --cw 50"}) {
        const Tracked t = track(dir, filter);
        EXPECT_TRUE(t.locked) << filter;
        EXPECT_NEAR(t.pitch, 720.0, 2.0) << filter;
    }
}

// A keyed signal at 0 dB on the pitch; 5 s in, a steady carrier 10 dB louder
// starts 100 or 150 Hz away. Track stays on the keyed signal for a minute.
TEST(Track, NeverLeavesAKeyedSignalForALouderCarrier) {
    ScratchDir dir;
    std::string text;
    while (text.size() < 110) text += "CQ CQ DE DL2XYZ PSE K ";
    auto cw = test::keyed(dir, text, 20, 600, kPeak);
    ASSERT_GT(cw.size(), static_cast<size_t>(60 * test::kCwRate));
    cw.resize(static_cast<size_t>(60 * test::kCwRate));
    const double seconds = static_cast<double>(cw.size()) / test::kCwRate;
    const auto noise = test::white_noise(dir, seconds, test::noise_rms_for(kPeak, 0.0, 500.0));
    for (const char* carrier_hz : {"700", "450"}) {
        auto carrier = tone(dir, carrier_hz, seconds, kPeak * std::sqrt(10.0));
        std::fill(carrier.begin(), carrier.begin() + 5 * test::kCwRate, 0.0);
        std::vector<double> mix(cw.size());
        for (size_t k = 0; k < mix.size(); ++k) mix[k] = cw[k] + carrier[k];
        test::write_mix(dir.file("in.wav"), mix, noise);
        const Tracked t = track(dir);
        ASSERT_TRUE(t.locked) << carrier_hz;
        EXPECT_NEAR(t.tone, 600.0, 2.0) << carrier_hz;
        EXPECT_NEAR(t.pitch, 600.0, 2.0) << carrier_hz;
    }
}

TEST(Track, StaysOnNoiseAloneOrATone150HzAway) {
    ScratchDir dir;
    test::write_mix(dir.file("in.wav"), test::white_noise(dir, 60.0, test::noise_rms_for(kPeak, 0.0, 500.0)), {});
    const Tracked noise = track(dir);
    EXPECT_FALSE(noise.locked);
    EXPECT_EQ(noise.pitch, 600);

    test::write_mix(dir.file("in.wav"), tone(dir, "775", 3.0, kPeak), {});
    const Tracked far = track(dir);
    EXPECT_FALSE(far.locked);
    EXPECT_EQ(far.pitch, 600);
}

}  // namespace
}  // namespace vortane
