// SPDX-License-Identifier: GPL-3.0-or-later
// Minimum-phase sets: the group delay read in the FIR's tap order, and what
// makes a set minimum-phase (its energy comes first) with the magnitude kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/band_measure.h"
#include "dsp/fir_design.h"
#include "dsp/group_delay.h"
#include "dsp/min_phase.h"
#include "dsp/sharp_design.h"

namespace vortane {
namespace {

TEST(FirGroupDelay, CountsFromTheNewestSampleTheFirMultiplies) {
    // The FIR applies the last tap to the newest sample: {0, 0, 1} passes the
    // input through, {1, 0, 0} delays it by two samples.
    const double now[] = {0.0, 0.0, 1.0};
    const double two_back[] = {1.0, 0.0, 0.0};
    const double mixed[] = {0.0, 0.25, 1.0};  // mostly the newest sample
    for (double hz : {100.0, 700.0, 3000.0}) {
        EXPECT_NEAR(fir_group_delay(now, 3, hz, kSampleRate), 0.0, 1e-12);
        EXPECT_NEAR(fir_group_delay(two_back, 3, hz, kSampleRate), 2.0, 1e-12);
        EXPECT_LT(fir_group_delay(mixed, 3, hz, kSampleRate), 0.5);
    }
}

// Energy of the impulse response (last tap first) up to each point.
std::vector<double> partial_energy(const Taps& t) {
    std::vector<double> e;
    double sum = 0.0;
    for (int32_t k = t.size() - 1; k >= 0; --k) {
        sum += t[k] * t[k];
        e.push_back(sum);
    }
    return e;
}

TEST(MinimumPhase, KeepsTheMagnitudeAndPutsTheEnergyFirst) {
    Taps cw400{};
    design_filter(cw400.data(), kFilterLength, type_bandpass, win_hamming, 400, 800);
    Taps ssb{};
    design_filter(ssb.data(), kFilterLength, type_bandpass, win_hamming, 300, 2400);
    Taps sharp;
    design_sharp_bandpass(sharp, 550, 650);
    for (const Taps& linear : {cw400, ssb, sharp}) {
        SCOPED_TRACE(linear.size());
        Taps mp = linear;
        make_minimum_phase(mp);
        EXPECT_TRUE(mp.minimum_phase());
        EXPECT_FALSE(linear.minimum_phase());
        ASSERT_EQ(mp.size(), linear.size());
        // Same magnitude wherever it is above -80 dB.
        const FrequencyResponse a = frequency_response(linear.data(), linear.size(), 1.0);
        const FrequencyResponse b = frequency_response(mp.data(), mp.size(), 1.0);
        const double peak = band_edges(a).peak;
        for (size_t i = 0; i < a.magnitude.size(); ++i) {
            EXPECT_NEAR(b.magnitude[i], a.magnitude[i], 1e-4 * peak) << i << " Hz";
        }
        // Of all sets with this magnitude, the minimum-phase one has the most
        // energy in every leading part of its response.
        const std::vector<double> el = partial_energy(linear), em = partial_energy(mp);
        const double total = el.back();
        EXPECT_NEAR(em.back(), total, 1e-5 * total);  // the tail cut at n taps is tiny
        for (size_t k = 0; k < el.size(); ++k) EXPECT_GE(em[k], el[k] - 1e-5 * total) << k;
        // Its energy's centre comes well before the linear set's (the middle).
        double centre = 0.0;
        for (size_t k = 0; k < em.size(); ++k) centre += total - em[k];
        EXPECT_LT(centre / total, 0.7 * (linear.size() - 1) / 2.0);
    }
}

}  // namespace
}  // namespace vortane
