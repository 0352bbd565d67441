// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fir_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace vortane {
namespace {

// Checks the window functions, the design building blocks and design_filter by three means:
// identities between tap sets, values worked out by hand, and the measured frequency response. The
// helpers design() and bandpass() return a full-length array prefilled with this marker, so a test
// can tell which elements a call wrote. The marker is an ordinary number and not a NaN, because a
// NaN never compares equal to itself and the == checks would fail.
constexpr double kNaNSentinel = -12345.678;

// The array has kFilterLength elements whatever n is, so a short set leaves markers behind it and
// a refused call leaves nothing but markers.
std::vector<double> design(int32_t n, int32_t type, int32_t window, double f1, double f2) {
    std::vector<double> out(kFilterLength, kNaNSentinel);
    DesignScratch scratch;
    design_filter(out.data(), n, type, window, f1, f2, scratch);
    return out;
}

std::vector<double> bandpass(double f1, double f2) { return design(200, type_bandpass, win_hamming, f1, f2); }

// |sum taps[k] e^{-j 2 pi f k / fs}|
double response(const std::vector<double>& taps, double f_hz, int32_t n = kFilterLength) {
    std::complex<double> sum = 0.0;
    for (int32_t k = 0; k < n; ++k)
        sum += taps[k] * std::polar(1.0, -2.0 * std::numbers::pi * f_hz * k / kSampleRate);
    // The magnitude drops the phase that comes from the delay of the set, so the taps need no
    // centring before the sum.
    return std::abs(sum);
}

// A magnitude of exactly 0 gives minus infinity, which still passes an upper limit such as -50 dB.
double db(double magnitude) { return 20.0 * std::log10(magnitude); }

TEST(FirDesign, StartUpBandIsSymmetricWithUnitGainInsideTheBand) {
    const auto t = bandpass(100, 4000);
    // With 200 taps the centre of symmetry lies at 99.5, between two taps, so tap i pairs with tap
    // 199 - i.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(t[i], t[199 - i], 1e-15) << i;
    const auto largest = std::max_element(t.begin(), t.end()) - t.begin();
    // Taps 99 and 100 are equal up to rounding, so either one may come out as the largest.
    EXPECT_TRUE(largest == 99 || largest == 100);
    for (int i = 0; i < 200; ++i) {
        if (i != 99 && i != 100) {
            EXPECT_LT(t[i], t[99]) << i;
        }
    }
    EXPECT_NEAR(response(t, 1000), 1.0, 1e-3);
    EXPECT_NEAR(response(t, 2000), 1.0, 1e-3);
}

TEST(FirDesign, BandPassIsTheDifferenceOfTwoLowPasses) {
    const struct { double lo, hi; } bands[] = {{100, 4000}, {400, 800}, {575, 625}, {300, 2400}, {1000, 1000.5}};
    for (const auto& b : bands) {
        const auto bp = bandpass(b.lo, b.hi);
        // A low pass up to the lower edge, taken away from one up to the upper edge, leaves just
        // the band between them. The final 0 is the second frequency, which a low pass ignores.
        const auto lo = design(200, type_lowpass, win_hamming, b.lo, 0);
        const auto hi = design(200, type_lowpass, win_hamming, b.hi, 0);
        for (int i = 0; i < 200; ++i) EXPECT_NEAR(bp[i], hi[i] - lo[i], 1e-15) << b.lo << ".." << b.hi << " tap " << i;
    }
}

TEST(FirDesign, EqualEdgesGiveAnEmptyBandPassAndAUnitBandStop) {
    const auto bp = bandpass(1000, 1000);
    const auto bs = design(200, type_bandstop, win_hamming, 1000, 1000);
    for (int i = 0; i < 200; ++i) {
        EXPECT_NEAR(bp[i], 0.0, 1e-15) << i;
        // With equal edges the two low passes cancel, so the band stop is left as a bare unit
        // impulse. For an even length it sits at (200 - 1) / 2 = 99 in integer division.
        EXPECT_NEAR(bs[i], i == 99 ? 1.0 : 0.0, 1e-15) << i;
    }
}

TEST(FirDesign, CrossedEdgesGiveTheNegatedBand) {
    const auto right = bandpass(400, 800);
    const auto crossed = bandpass(800, 400);
    // The edges are neither swapped nor refused: the difference of the two low passes simply
    // changes sign.
    for (int i = 0; i < 200; ++i) EXPECT_NEAR(crossed[i], -right[i], 1e-15) << i;
}

TEST(FirDesign, EvenLengthHighPassHasItsImpulseHalfASampleEarly) {
    const auto hp = design(200, type_highpass, win_hamming, 1000, 0);
    // The high pass is a unit impulse at tap 99 minus the low pass. Taps 99 and 100 of the low
    // pass match by symmetry, so they cancel here and the 1 of the impulse remains.
    EXPECT_NEAR(hp[99] - hp[100], 1.0, 1e-15);
    const auto lp = design(200, type_lowpass, win_hamming, 1000, 0);
    for (int i = 0; i < 200; ++i) {
        if (i != 99) {
            // Away from the impulse there is only a change of sign, which rounds nothing, so exact
            // equality holds.
            EXPECT_EQ(hp[i], -lp[i]) << i;
        }
    }
}

TEST(FirDesign, OddLengthLowPassHasItsMiddleTapOnTheCentre) {
    const auto lp = design(199, type_lowpass, win_hamming, 1024, 0);
    // 1024 Hz at 10240 samples per second is fc = 0.1, and the middle tap of 199 is (199 - 1) / 2
    // = 99.
    EXPECT_EQ(lp[99], 0.2);  // 2 * fc times a window value of exactly 1
    EXPECT_NEAR(lp[98], lp[100], 1e-15);
}

TEST(FirDesign, WindowEndValues) {
    const struct { void (*fn)(double*, int32_t); double end; } windows[] = {
        {window_blackman, 0.0}, {window_hann, 0.0}, {window_hamming, 0.08}};
    for (const auto& w : windows) {
        // Length 2 is the shortest a window takes and consists of its two end values alone; 7 and
        // 200 cover odd and even lengths.
        for (int32_t n : {2, 7, 200}) {
            std::vector<double> v(n);
            w.fn(v.data(), n);
            EXPECT_NEAR(v[0], w.end, 1e-15) << n;
            EXPECT_NEAR(v[n - 1], w.end, 1e-15) << n;
        }
    }
    double hamming[199];
    window_hamming(hamming, 199);
    // At i = 99 of 199 the angle is pi, so the value is 0.54 + 0.46 = 1.
    EXPECT_EQ(hamming[99], 1.0);
}

// Values inside the windows, worked out by hand from their definitions
// (a = 2 pi i / (n - 1)): Blackman 0.42 - 0.5 cos a + 0.08 cos 2a, Hann
// (1 - cos a) / 2, Hamming 0.54 - 0.46 cos a.
TEST(FirDesign, WindowInnerValues) {
    // For example, Blackman with n = 7 and i = 1 has a = 60 degrees: 0.42 - 0.25 - 0.04 = 0.13.
    const struct {
        const char* name;
        void (*fn)(double*, int32_t);
        int32_t n;
        std::vector<double> values;
    } cases[] = {
        {"blackman", window_blackman, 5, {0.0, 0.34, 1.0, 0.34, 0.0}},
        {"blackman", window_blackman, 7, {0.0, 0.13, 0.63, 1.0, 0.63, 0.13, 0.0}},
        {"hann", window_hann, 5, {0.0, 0.5, 1.0, 0.5, 0.0}},
        {"hann", window_hann, 7, {0.0, 0.25, 0.75, 1.0, 0.75, 0.25, 0.0}},
        {"hamming", window_hamming, 5, {0.08, 0.54, 1.0, 0.54, 0.08}},
    };
    for (const auto& c : cases) {
        std::vector<double> w(c.n);
        c.fn(w.data(), c.n);
        for (int32_t i = 0; i < c.n; ++i) EXPECT_NEAR(w[i], c.values[i], 1e-15) << c.name << " n=" << c.n << " i=" << i;
    }
}

TEST(FirDesign, LowAndHighPassIgnoreTheSecondFrequency) {
    // The two second frequencies lie on either side of 1500, so a swap or a clamp against the
    // first one would show as well.
    for (int32_t type : {type_lowpass, type_highpass})
        EXPECT_EQ(design(200, type, win_blackman, 1500, 10), design(200, type, win_blackman, 1500, 3000)) << type;
}

// The building blocks refuse lengths they cannot take instead of writing past
// their working arrays (or dividing by n - 1 = 0).
TEST(FirDesign, BuildingBlocksRefuseLengthsOutsideTheirRange) {
    const struct {
        const char* name;
        std::function<void(double*, int32_t)> fn;
        int32_t longest;  // longest n taken (the windows and the sinc take any)
    } blocks[] = {
        {"blackman", window_blackman, 5000},
        {"hann", window_hann, 5000},
        {"hamming", window_hamming, 5000},
        {"sinc", [](double* o, int32_t n) { sinc_kernel(o, n, 0.1); }, 5000},
        {"lowpass", [](double* o, int32_t n) { design_lowpass(o, n, win_hann, 0.1); }, kFilterLength},
        {"highpass", [](double* o, int32_t n) { design_highpass(o, n, win_hann, 0.1); }, kFilterLength},
        {"bandstop", [](double* o, int32_t n) { design_bandstop(o, n, win_hann, 0.1, 0.2); }, kFilterLength},
        {"bandpass", [](double* o, int32_t n) { design_bandpass(o, n, win_hann, 0.1, 0.2); }, kFilterLength},
    };
    for (const auto& b : blocks) {
        std::vector<int32_t> refused = {-3, 0, 1};
        // A longest of kFilterLength marks the blocks that have an upper limit; the others take
        // 5000, so only the lengths below 2 are refused there.
        if (b.longest == kFilterLength) refused.insert(refused.end(), {kFilterLength + 1, 5000});
        for (const int32_t n : refused) {
            // The buffer holds 5000 even when n is far too long for the block, so output written
            // by mistake stays inside it and shows up as a missing marker.
            std::vector<double> out(5000, kNaNSentinel);
            b.fn(out.data(), n);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == kNaNSentinel; }))
                << b.name << " n=" << n;
        }
        std::vector<double> out(b.longest, kNaNSentinel);
        b.fn(out.data(), b.longest);
        EXPECT_NE(out[b.longest / 2], kNaNSentinel) << b.name;
    }
}

TEST(FirDesign, RefusedCallsLeaveTheOutputUntouched) {
    // Each row has one unacceptable argument and keeps the others valid, so every check is
    // exercised on its own.
    const struct { int32_t n, type, window; } refused[] = {
        {200, 0, win_hamming}, {200, 5, win_hamming}, {200, type_bandpass, 0}, {200, type_bandpass, 4},
        {1, type_lowpass, win_hann}, {0, type_lowpass, win_hann}, {201, type_lowpass, win_hann},
        {-5, type_lowpass, win_hann}};
    for (const auto& r : refused) {
        const auto out = design(r.n, r.type, r.window, 500, 1500);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == kNaNSentinel; }))
            << r.n << " " << r.type << " " << r.window;
    }
}

TEST(FirDesign, ShortSetLeavesTheRestOfTheArray) {
    const auto out = design(100, type_bandpass, win_hann, 500, 1500);
    // Compared with the marker and not with zero, because the Hann window makes the end taps zero
    // or nearly so.
    for (int i = 0; i < 100; ++i) EXPECT_NE(out[i], kNaNSentinel) << i;
    for (int i = 100; i < 200; ++i) EXPECT_EQ(out[i], kNaNSentinel) << i;
}

// Every band the presets design (pitch 600), held against a response mask.
// 200 Hamming taps give transition bands of about 170 Hz and stop bands below
// -50 dB; bands narrower than two transitions do not reach unity gain, which
// the narrow-CW gain of the streaming filter makes up for.
TEST(FirDesign, PresetBandsMeetTheirMasks) {
    constexpr double kTransition = 170.0;
    const struct { double lo, hi; double min_centre; } bands[] = {
        {200, 1000, 0.997}, {400, 800, 0.997}, {500, 700, 0.99}, {550, 650, 0.8}, {575, 625, 0.45},
        {300, 1600, 0.997}, {300, 2000, 0.997}, {300, 2400, 0.997}, {300, 2800, 0.997}, {300, 3200, 0.997},
        {100, 4000, 0.997}};
    for (const auto& b : bands) {
        const auto t = bandpass(b.lo, b.hi);
        EXPECT_GE(response(t, (b.lo + b.hi) / 2), b.min_centre) << b.lo << ".." << b.hi;
        // For 400 to 800 this covers 570 to 630. A band narrower than 340 Hz, such as 500 to 700,
        // starts above its end, so the loop does not run and only the centre gain is checked.
        for (double f = b.lo + kTransition; f <= b.hi - kTransition; f += 5)
            EXPECT_NEAR(response(t, f), 1.0, 0.0025) << b.lo << ".." << b.hi << " at " << f;
        for (double f = 0; f <= kSampleRate / 2; f += 5) {
            // For 100 to 4000 the lower limit is -70, so nothing below that band is tested and the
            // stop band runs from 4170 up.
            if (f > b.lo - kTransition && f < b.hi + kTransition) continue;
            EXPECT_LT(db(response(t, f)), -50.0) << b.lo << ".." << b.hi << " at " << f;
        }
    }
}

}  // namespace
}  // namespace vortane
