// SPDX-License-Identifier: GPL-3.0-or-later
// Binaural output: the right ear lags the left by 90 degrees at every pitch
// from 300 to 3000 Hz at the same level; the left is the input delayed.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/binaural_output.h"
#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// Phase of the component at hz in s[from, from + n).
double phase_at(const Signal& s, int32_t from, int32_t n, double hz) {
    double c = 0.0, q = 0.0;
    for (int32_t i = from; i < from + n; ++i) {
        c += s[i] * std::cos(2 * kPi * hz * i / kRate);
        q += s[i] * std::sin(2 * kPi * hz * i / kRate);
    }
    return std::atan2(-q, c);
}

TEST(BinauralOutput, QuarterPeriodApartAtTheSameLevelFrom300To3000Hz) {
    for (double hz = 300.0; hz <= 3000.0; hz += 100.0) {
        const int32_t n = 10240;
        const Signal in = tone(n, hz, 10000.0);
        Signal left(n), right(n);
        BinauralOutput b;
        b.process(in.data(), left.data(), right.data(), n);
        const int32_t from = 1024, len = 8192;  // 0.8 s: whole periods of every 100 Hz step... and 1.25 Hz
        double lag = (phase_at(left, from, len, hz) - phase_at(right, from, len, hz)) * 180.0 / kPi;
        lag = std::remainder(lag, 360.0);
        EXPECT_NEAR(lag, 90.0, 1.0) << hz;
        EXPECT_NEAR(db(amplitude_at(right, from, len, hz) / amplitude_at(left, from, len, hz)), 0.0, 0.3) << hz;
    }
}

TEST(BinauralOutput, LeftIsTheInputDelayed) {
    const Signal in = white_noise(3000, 1000.0, 8);
    Signal left(3000), right(3000);
    BinauralOutput b;
    // In uneven calls: the delay line carries over.
    for (int32_t i = 0, n = 1; i < 3000; i += n, n = n * 3 % 997 + 1) {
        n = std::min(n, 3000 - i);
        b.process(in.data() + i, left.data() + i, right.data() + i, n);
    }
    for (int32_t i = 0; i < 3000; ++i) {
        EXPECT_EQ(left[i], i < BinauralOutput::kDelay ? 0.0 : in[i - BinauralOutput::kDelay]) << i;
    }
}

TEST(BinauralOutput, ChainGivesBothEarsTheSameUntilSwitchedAndNeverClicks) {
    StageChain chain;
    const int32_t n = 7 * 5120;  // off, on, .. off
    const Signal in = tone(n, 700, 10000.0);
    Signal left(n), right(n);
    EXPECT_FALSE(chain.stereo_active());
    for (int32_t i = 0; i < n; i += 1024) {
        chain.set_enabled(StageId::binaural, (i / 5120) % 2 == 1);
        chain.process_stereo(in.data() + i, left.data() + i, right.data() + i, 1024);
    }
    for (int32_t i = 0; i < 5120; ++i) ASSERT_EQ(left[i], in[i]) << i;
    for (int32_t i = 0; i < 5120; ++i) ASSERT_EQ(right[i], in[i]) << i;
    EXPECT_NE(right[8000], left[8000]);
    // The crossfade passes a short comb: the steps stay those of the tone.
    EXPECT_LE(largest_step(left, 0, n), 1.05 * largest_step(in, 0, n));
    EXPECT_LE(largest_step(right, 0, n), 1.05 * largest_step(in, 0, n));
    EXPECT_FALSE(chain.stereo_active());  // off in the last 5120 samples, and faded out
}

}  // namespace
}  // namespace vortane
