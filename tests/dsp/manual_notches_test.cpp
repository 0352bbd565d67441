// SPDX-License-Identifier: GPL-3.0-or-later
// Manual notches: depth and width of each notch measured with steady tones,
// which entries of a set are used, and changes of the set that keep unchanged
// notches settled and do not click.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/manual_notches.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// Steady-state gain in dB of the notches for a tone at hz (after 0.5 s of
// settling, measured over one second: a whole number of periods).
double gain_db(const std::vector<int32_t>& notches, double hz) {
    ManualNotches n;
    n.set_notches(notches.data(), static_cast<int>(notches.size()));
    const Signal out = run(n, tone(15360, hz, 10000.0));
    return db(amplitude_at(out, 5120, 10240, hz) / 10000.0);
}

TEST(ManualNotches, EachNotchIsDeepAtItsCentreAndLeavesOthersAlone) {
    const std::vector<int32_t> set = {350, 700, 1234, 4000};
    for (int32_t hz : set) EXPECT_LT(gain_db(set, hz), -40.0) << hz;
    // Half way between notches and far from them the signal passes.
    for (double hz : {525.0, 967.0, 2500.0}) EXPECT_GT(gain_db(set, hz), -0.5) << hz;
}

TEST(ManualNotches, MinusThreeDecibelWidthIsAtMostSixtyHertz) {
    for (int32_t centre : {150, 800, 3000, 5000}) {
        // Walk outward from the centre in 1 Hz steps to the -3 dB points.
        auto edge = [&](int32_t dir) {
            int32_t f = centre;
            while (gain_db({centre}, f) < -3.0) f += dir;
            return f;
        };
        const int32_t width = edge(+1) - edge(-1);
        EXPECT_LE(width, 60) << centre;
        EXPECT_GE(width, 40) << centre;
    }
}

TEST(ManualNotches, SetKeepsFourValidDistinctFrequencies) {
    // 0 and 6000 are outside the band, 700 is repeated, 1100 is a fifth notch.
    const std::vector<int32_t> asked = {0, 700, 700, 6000, 800, 900, 1000, 1100};
    for (double hz : {700.0, 800.0, 900.0, 1000.0}) EXPECT_LT(gain_db(asked, hz), -40.0) << hz;
    EXPECT_GT(gain_db(asked, 1100), -1.0);
    EXPECT_GT(gain_db({}, 700), -0.01);
}

TEST(ManualNotches, ChangesKeepUnchangedNotchesSettledAndDoNotClick) {
    ManualNotches n;
    const int32_t first[] = {700};
    n.set_notches(first, 1);
    // A tone on the kept notch plus one where notches come and go.
    const Signal in = tone(10240 * 3, 700, 8000.0) + tone(10240 * 3, 1500, 4000.0);
    Signal out = in;
    const int32_t second[] = {700, 1500};
    const int32_t third[] = {1600, 700};
    for (int32_t i = 0; i < static_cast<int32_t>(out.size()); i += 128) {
        if (i == 10240) n.set_notches(second, 2);
        if (i == 20480) n.set_notches(third, 2);
        n.process(out.data() + i, 128);
    }
    // The 700 Hz tone stays gone through both changes.
    for (int32_t from : {10240, 20480})
        EXPECT_LT(db(amplitude_at(out, from, 2560, 700) / 8000.0), -40.0) << from;
    // The 1500 Hz tone is removed while its notch is in and back after.
    EXPECT_LT(db(amplitude_at(out, 15360, 5120, 1500) / 4000.0), -40.0);
    EXPECT_GT(db(amplitude_at(out, 25600, 5120, 1500) / 4000.0), -1.0);
    EXPECT_LE(largest_step(out, 5120, 25600), 1.05 * largest_step(in, 0, 10240));
}

}  // namespace
}  // namespace vortane
