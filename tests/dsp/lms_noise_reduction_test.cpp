// SPDX-License-Identifier: GPL-3.0-or-later
// LMS noise reduction: SNR gain on a tone in white noise, the effect of the
// strength and that the tone comes out without delay.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/lms_noise_reduction.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// SNR gain in dB on a 600 Hz tone at snr_db in white noise, measured over
// 2..4 s.
double snr_gain(int32_t strength, double snr_db) {
    LmsNoiseReduction nr;
    nr.set_strength(strength);
    nr.set_enabled(true);
    const double amplitude = std::sqrt(2.0) * 1000.0 * std::pow(10.0, snr_db / 20.0);
    const Signal in = tone(40960, 600, amplitude) + white_noise(40960, 1000.0, 11);
    const Signal out = run(nr, in);
    return tone_snr_db(out, 20480, 20480, 600) - tone_snr_db(in, 20480, 20480, 600);
}

TEST(LmsNoiseReduction, DefaultImprovesAToneInWhiteNoiseClearly) {
    for (double snr : {-10.0, 0.0, 10.0}) EXPECT_GT(snr_gain(LmsNoiseReduction::kDefaultStrength, snr), 10.0) << snr;
}

TEST(LmsNoiseReduction, StrengthTradesSpeedForMoreGain) {
    const double weak = snr_gain(1, 0.0);
    const double strong = snr_gain(10, 0.0);
    EXPECT_GT(weak, 6.0);
    EXPECT_GT(strong, weak + 1.0);
}

TEST(LmsNoiseReduction, ToneComesOutInPhase) {
    LmsNoiseReduction nr;
    nr.set_enabled(true);
    const Signal in = tone(20480, 800, 8000.0) + white_noise(20480, 500.0, 3);
    const Signal out = run(nr, in);
    // Phase of the 800 Hz component in and out over 1..2 s.
    auto phase = [](const Signal& s) {
        double c = 0.0, q = 0.0;
        for (int32_t i = 10240; i < 20480; ++i) {
            c += s[i] * std::cos(2 * kPi * 800 * i / kRate);
            q += s[i] * std::sin(2 * kPi * 800 * i / kRate);
        }
        return std::atan2(c, q);
    };
    // One sample of delay would be 28 degrees at 800 Hz.
    EXPECT_NEAR(phase(out), phase(in), 5.0 * kPi / 180.0);
    EXPECT_GT(amplitude_at(out, 10240, 10240, 800) / 8000.0, 0.85);
}

}  // namespace
}  // namespace vortane
