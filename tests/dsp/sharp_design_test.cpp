// SPDX-License-Identifier: GPL-3.0-or-later
// The sharp CW band-pass measured from its taps on a 0.1 Hz grid, and the
// measuring itself checked on a set whose response is known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/band_measure.h"
#include "dsp/kaiser_design.h"
#include "dsp/sharp_design.h"

namespace vortane {
namespace {

constexpr double kGridHz = 0.1;

FrequencyResponse response_of(const Taps& taps) { return frequency_response(taps.data(), taps.size(), kGridHz); }

TEST(BandMeasure, FindsTheEdgesOfATwoTapAverage) {
    // |H(f)| = cos(pi f / fs): peak 1 at 0 Hz, falling to zero at fs / 2.
    const double taps[] = {0.5, 0.5};
    const BandEdges e = band_edges(frequency_response(taps, 2, kGridHz));
    const double fs = kSampleRate;
    EXPECT_DOUBLE_EQ(e.peak, 1.0);
    EXPECT_EQ(e.peak_hz, 0.0);
    EXPECT_EQ(e.low_6db, 0.0);
    EXPECT_NEAR(e.high_6db, fs / std::numbers::pi * std::acos(std::pow(10.0, -6.0 / 20.0)), 0.01);
    EXPECT_NEAR(e.high_60db, fs / std::numbers::pi * std::acos(1e-3), 0.01);
}

TEST(KaiserDesign, WindowAndFormulas) {
    double w[9];
    window_kaiser(w, 9, 6.0);
    EXPECT_DOUBLE_EQ(w[4], 1.0);
    EXPECT_DOUBLE_EQ(w[0], 1.0 / std::cyl_bessel_i(0.0, 6.0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i], w[8 - i]) << i;
        EXPECT_LT(w[i], w[i + 1]) << i;
    }
    window_kaiser(w, 9, 0.0);  // beta 0: the rectangular window
    for (double v : w) EXPECT_EQ(v, 1.0);

    EXPECT_NEAR(kaiser_beta(60.0), 5.653, 1e-3);
    EXPECT_NEAR(kaiser_beta(40.0), 3.395, 1e-3);
    EXPECT_EQ(kaiser_beta(20.0), 0.0);
    // 60 dB over a 100 Hz transition at 10240 Hz: order ceil(52.05 / 0.14021) = 372.
    EXPECT_EQ(kaiser_tap_count(60.0, 100.0), 373);
}

struct Band {
    double width;  // Hz, -6 dB
    double pitch;  // Hz, the centre
};

void PrintTo(const Band& b, std::ostream* os) { *os << b.width << " Hz at " << b.pitch << " Hz"; }

class SharpBand : public testing::TestWithParam<Band> {};

// The -6 dB width within 10 % of the named width, centred on the pitch, unit
// gain in the pass band and at least 60 dB down once 10 % of the width beyond
// twice the width.
TEST_P(SharpBand, MeetsItsWidthAndStopBand) {
    const Band b = GetParam();
    Taps taps;
    design_sharp_bandpass(taps, b.pitch - b.width / 2, b.pitch + b.width / 2);
    ASSERT_EQ(taps.size() % 2, 1);
    ASSERT_LE(taps.size(), kSharpMaxTaps);
    for (int32_t i = 0; i < taps.size(); ++i) ASSERT_EQ(taps[i], taps[taps.size() - 1 - i]) << i;

    const FrequencyResponse r = response_of(taps);
    const BandEdges e = band_edges(r);
    EXPECT_NEAR(e.width_6db(), b.width, 0.1 * b.width);
    EXPECT_NEAR((e.low_6db + e.high_6db) / 2, b.pitch, 0.5);
    EXPECT_NEAR(e.peak, 1.0, 0.012);  // within 0.1 dB
    EXPECT_LE(e.width_60db(), 2.2 * b.width);
    EXPECT_LE(stop_band_db(r, b.pitch - 1.1 * b.width, b.pitch + 1.1 * b.width), -60.0);
}

// The presets at 600 Hz are measured as the control installs them
// (tests/control); here other pitches and widths between.
INSTANTIATE_TEST_SUITE_P(Bands, SharpBand,
                         testing::Values(Band{50, 400}, Band{50, 2500}, Band{100, 1234}, Band{38, 600},
                                         Band{75, 700}, Band{150, 600}, Band{333, 900}, Band{599, 600},
                                         Band{800, 3000}));

TEST(SharpDesign, NarrowerBandsGetLongerSetsUpToTheCap) {
    int32_t previous = 0;
    for (double width : {800.0, 400.0, 200.0, 120.0, 100.0, 50.0, 44.0, 20.0, 1.0, 0.0}) {
        const int32_t n = sharp_tap_count(width);
        EXPECT_GE(n, previous) << width;
        EXPECT_EQ(n % 2, 1) << width;
        previous = n;
    }
    EXPECT_EQ(sharp_tap_count(800.0), sharp_tap_count(120.0));  // wide bands share the shortest set
    EXPECT_EQ(sharp_tap_count(10.0), kSharpMaxTaps);
    EXPECT_EQ(sharp_tap_count(-50.0), sharp_tap_count(50.0));
}

TEST(SharpDesign, BelowTheShortestTransitionTheWidthStaysNearItsFloor) {
    // What the longest set can do: a band named 10 Hz still comes out some
    // 21 Hz wide, and stays clean in the stop band.
    Taps taps;
    design_sharp_bandpass(taps, 595, 605);
    const FrequencyResponse r = response_of(taps);
    const BandEdges e = band_edges(r);
    EXPECT_EQ(taps.size(), kSharpMaxTaps);
    EXPECT_GT(e.width_6db(), 15.0);
    EXPECT_LT(e.width_6db(), 25.0);
    EXPECT_LE(stop_band_db(r, 550, 650), -60.0);
}

}  // namespace
}  // namespace vortane
