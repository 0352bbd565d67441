// SPDX-License-Identifier: GPL-3.0-or-later
// Peaking filter: the boost at the centre, the width, unity away from
// the centre, a centre that follows at once, and short ringing.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/peaking_filter.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

double gain_db(PeakingFilter& f, double hz) {
    f.reset();
    const Signal out = run(f, tone(15360, hz, 1000.0));
    return db(amplitude_at(out, 5120, 10240, hz) / 1000.0);
}

TEST(PeakingFilter, BoostAndWidthAsSet) {
    struct Case {
        int32_t centre;
        double gain, width;
    };
    for (const Case c : {Case{600, 9.0, 80.0}, Case{400, 6.0, 50.0}, Case{1000, 12.0, 100.0}, Case{3000, 9.0, 60.0}}) {
        PeakingFilter f;
        f.set_centre(c.centre);
        f.set_gain_db(c.gain);
        f.set_width_hz(c.width);
        EXPECT_NEAR(gain_db(f, c.centre), c.gain, 0.05) << c.centre;
        // The width is the boost's, 3 dB below its peak, within 10 %.
        const double edge = c.gain - 3.0103;
        for (double dir : {-1.0, 1.0}) {
            EXPECT_GT(gain_db(f, c.centre + dir * 0.45 * c.width), edge) << c.centre << " " << dir;
            EXPECT_LT(gain_db(f, c.centre + dir * 0.55 * c.width), edge) << c.centre << " " << dir;
        }
        const double far = c.centre < 2000 ? c.centre + 1500.0 : c.centre - 1500.0;
        EXPECT_NEAR(gain_db(f, far), 0.0, 0.3) << c.centre;
    }
}

TEST(PeakingFilter, CentreFollowsFromTheNextCall) {
    PeakingFilter f;
    f.set_centre(500);
    Signal s = tone(1024, 900, 1000.0);
    f.process(s.data(), 1024);
    f.set_centre(900);
    s = tone(10240, 900, 1000.0, 1024);
    f.process(s.data(), 10240);
    // Settled well within 0.5 s.
    EXPECT_NEAR(db(amplitude_at(s, 5120, 5120, 900) / 1000.0), PeakingFilter::kDefaultGainDb, 0.05);
}

TEST(PeakingFilter, RingingIsShortEvenAtTheNarrowestWidth) {
    PeakingFilter f;
    f.set_centre(600);
    f.set_width_hz(PeakingFilter::kMinWidthHz);
    f.set_gain_db(PeakingFilter::kMaxGainDb);
    // A key-down of 0.2 s then silence: 20 ms after key-up the tail is 25 dB
    // below the tone (time constant 6.4 ms).
    Signal s = tone(4096, 600, 10000.0);
    std::fill(s.begin() + 2048, s.end(), 0.0);
    s = run(f, s);
    const double on = rms(s, 1024, 1024);
    EXPECT_LT(db(rms(s, 2048 + 205, 256) / on), -25.0);
}

}  // namespace
}  // namespace vortane
