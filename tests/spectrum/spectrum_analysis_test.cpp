// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrum analysis on real FFTW: bin weights, weighted magnitudes and the
// smoothing of the displayed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "spectrum/spectrum_analysis.h"

namespace vortane {
namespace {

constexpr double kPi = 3.14159265358979323846;

class SpectrumAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(spectrum_init(*s)); }

    void set_input(int32_t (*sample)(int32_t n)) {
        for (int32_t n = 0; n < kAnalysisLength; ++n) s->spectrum_input[n] = sample(n);
    }

    std::unique_ptr<SpectrumAnalysis> s = std::make_unique<SpectrumAnalysis>();
};

// A tone that completes exactly `bin` periods per block, rounded to samples.
void set_tone(SpectrumAnalysis& a, int32_t bin, double amplitude, double phase) {
    for (int32_t n = 0; n < kAnalysisLength; ++n) {
        const double v = amplitude * std::cos(2.0 * kPi * bin * n / kAnalysisLength + phase);
        a.spectrum_input[n] = static_cast<int32_t>(std::lround(v));
    }
}

TEST_F(SpectrumAnalysisTest, WeightsAreARaisedCosinePeakingAt2560Hz) {
    const float* w = s->bin_weights;
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[256], 1.0f);
    EXPECT_FLOAT_EQ(w[128], 0.5f);
    EXPECT_FLOAT_EQ(w[384], 0.5f);
    EXPECT_FLOAT_EQ(w[100], static_cast<float>((1.0 - std::cos(2.0 * kPi * 100.0 / 512.0)) / 2.0));
    EXPECT_EQ(w[100], w[412]);
    for (const int32_t k : {1, 511}) {
        EXPECT_GT(w[k], 0.0f) << k;
        EXPECT_LT(w[k], 1e-4f) << k;
    }
    // Symmetric about bin 256 and rising toward it.
    for (int32_t k = 1; k < 256; ++k) {
        EXPECT_NEAR(w[k], w[512 - k], 1e-6f) << k;
        EXPECT_LT(w[k - 1], w[k]) << k;
    }
}

// Silence: every magnitude 0, and the shown values fall by an eighth of themselves.
TEST_F(SpectrumAnalysisTest, SilenceGivesZeroMagnitudesAndLetsTheDisplayFall) {
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        s->spectrum_mag[k] = 1000 + k;
        s->spectrum_avg[k] = 3 * k;
    }
    set_input([](int32_t) { return 0; });
    spectrum_compute(*s);
    spectrum_average(*s, 8);
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        EXPECT_EQ(s->spectrum_mag[k], 0) << k;
        EXPECT_EQ(s->spectrum_avg[k], 3 * k - 3 * k / 8) << k;
    }
}

TEST_F(SpectrumAnalysisTest, DirectCurrentIsNeverShown) {
    set_input([](int32_t) { return 12345; });
    spectrum_compute(*s);
    for (int32_t k = 0; k < kAnalysisBins; ++k) EXPECT_EQ(s->spectrum_mag[k], 0) << k;

    // Bin 0 has weight 0: whatever comes in, its smoothed value stays 0.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    for (int32_t block = 0; block < 20; ++block) {
        for (int32_t& v : s->spectrum_input) v = std::clamp(sample(rng) / 2 + 16000, -32768, 32767);
        spectrum_compute(*s);
        spectrum_average(*s, 1);
        ASSERT_EQ(s->spectrum_avg[0], 0) << block;
    }
}

// 100, 0, -100, 0, ... and its full-scale version: a 2560 Hz tone on bin 256
// (weight 1.0), unscaled transform, so exactly amplitude * 512 there and
// nothing anywhere else.
TEST_F(SpectrumAnalysisTest, QuarterRateToneLandsExactlyOnBin256) {
    for (const int32_t amplitude : {100, 32767}) {
        for (int32_t n = 0; n < kAnalysisLength; ++n) {
            static constexpr int32_t pattern[4] = {1, 0, -1, 0};
            s->spectrum_input[n] = amplitude * pattern[n % 4];
        }
        spectrum_compute(*s);
        for (int32_t k = 0; k < kAnalysisBins; ++k) {
            EXPECT_EQ(s->spectrum_mag[k], k == 256 ? amplitude * 512 : 0) << "amplitude " << amplitude << " bin " << k;
        }
    }
}

// Tones on other bins, in sine and cosine phase (the magnitude needs both the
// real and the imaginary part): about amplitude * 512 * weight on their bin,
// well above every other bin.
TEST_F(SpectrumAnalysisTest, ToneMagnitudeFollowsTheWeightOfItsBin) {
    struct Case {
        int32_t bin;
        double phase;
    };
    const Case cases[] = {{50, 0.0}, {100, kPi / 2}, {200, 1.0}, {300, kPi / 2}, {412, 0.3}, {480, 0.0}};
    const double amplitude = 10000.0;
    for (const Case& c : cases) {
        set_tone(*s, c.bin, amplitude, c.phase);
        spectrum_compute(*s);
        const double expected = amplitude * 512.0 * s->bin_weights[c.bin];
        EXPECT_NEAR(s->spectrum_mag[c.bin], expected, 2e-4 * expected + 20.0) << "bin " << c.bin;
        for (int32_t k = 0; k < kAnalysisBins; ++k) {
            if (k == c.bin) continue;
            EXPECT_LT(s->spectrum_mag[k] * 100.0, expected) << "bin " << c.bin << " leaks into " << k;
        }
    }
}

TEST_F(SpectrumAnalysisTest, FullScaleToneOnTheLowestBinsStaysSmall) {
    for (const int32_t bin : {1, 511}) {
        set_tone(*s, bin, 32767.0, 0.0);
        spectrum_compute(*s);
        EXPECT_GT(s->spectrum_mag[bin], 0) << bin;
        EXPECT_LT(s->spectrum_mag[bin], 700) << bin;
    }
}

// The decibel display is flat: a tone reads its level in dBFS at any bin
// (60 = 600 Hz, where the weighted display is 18 dB low, 256, 450), a whole
// bin away the Hann window has it 6 dB down, and far from it the floor shows.
TEST_F(SpectrumAnalysisTest, DecibelDisplayReadsToneLevelsFlatOverFrequency) {
    const struct {
        int32_t bin;
        double dbfs;
    } cases[] = {{60, -20.0}, {256, -20.0}, {450, -20.0}, {60, -60.0}, {300, -3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << " at " << c.dbfs << " dBFS");
        set_tone(*s, c.bin, 32768.0 * std::pow(10.0, c.dbfs / 20.0), 0.3);
        spectrum_compute_db(*s);
        EXPECT_NEAR(s->spectrum_mag[c.bin], db_value(c.dbfs), 50);                // within 0.05 dB
        EXPECT_NEAR(s->spectrum_mag[c.bin + 1], db_value(c.dbfs - 6.02), 100);    // Hann: half amplitude
        EXPECT_LE(s->spectrum_mag[c.bin + 40], db_value(c.dbfs - 70.0));
    }
    for (int32_t n = 0; n < kAnalysisLength; ++n) s->spectrum_input[n] = 0;
    spectrum_compute_db(*s);
    for (int32_t k = 0; k < kAnalysisBins; ++k) ASSERT_EQ(s->spectrum_mag[k], 0) << k;
}

TEST(SpectrumAnalysisLifecycle, DecibelScaleEnds) {
    const struct {
        double dbfs;
        int32_t value;
    } cases[] = {{0.0, 100000}, {6.0, 100000}, {-50.0, 50000}, {-100.0, 0}, {-140.0, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(db_value(c.dbfs), c.value) << c.dbfs;
}

TEST(SpectrumAnalysisLifecycle, ComputeBeforeInitDoesNothing) {
    auto a = std::make_unique<SpectrumAnalysis>();
    std::fill(std::begin(a->spectrum_input), std::end(a->spectrum_input), 1000);
    std::fill(std::begin(a->spectrum_mag), std::end(a->spectrum_mag), 7);
    spectrum_compute(*a);
    for (const int32_t m : a->spectrum_mag) ASSERT_EQ(m, 7);
}

TEST(SpectrumAnalysisLifecycle, InstancesAreIndependentAndInitTwiceKeepsWorking) {
    auto a = std::make_unique<SpectrumAnalysis>();
    auto b = std::make_unique<SpectrumAnalysis>();
    ASSERT_TRUE(spectrum_init(*a));
    ASSERT_TRUE(spectrum_init(*b));
    ASSERT_TRUE(spectrum_init(*a));
    EXPECT_NE(a->fft_in, b->fft_in);
    set_tone(*a, 256, 100.0, 0.0);  // exactly 100, 0, -100, 0, ...
    set_tone(*b, 256, 30.0, 0.0);
    spectrum_compute(*a);
    spectrum_compute(*b);
    EXPECT_EQ(a->spectrum_mag[256], 51200);
    EXPECT_EQ(b->spectrum_mag[256], 15360);
}

// ---- smoothing ----

class SmoothingTest : public ::testing::Test {
protected:
    void set_all_mag(int32_t m) { std::fill(std::begin(s->spectrum_mag), std::end(s->spectrum_mag), m); }
    void set_all_avg(int32_t v) { std::fill(std::begin(s->spectrum_avg), std::end(s->spectrum_avg), v); }

    // Every bin holds the same value; returns it.
    int32_t uniform_avg() const {
        const int32_t v = s->spectrum_avg[0];
        for (int32_t k = 1; k < kAnalysisBins; ++k) EXPECT_EQ(s->spectrum_avg[k], v) << "bin " << k;
        return v;
    }

    std::unique_ptr<SpectrumAnalysis> s = std::make_unique<SpectrumAnalysis>();
};

// From 0 under a steady magnitude M: up by s = M / d per block to the first
// multiple of s that is at least M, then alternating between it and s less.
TEST_F(SmoothingTest, SteadyMagnitudeRisesThenAlternatesAroundIt) {
    struct Case {
        int32_t d;
        int32_t m;
    };
    const Case cases[] = {{1, 1000}, {2, 1001}, {3, 1000}, {7, 100},   {8, 1000},
                          {8, 51200}, {12, 12},  {20, 16776704}, {16, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d " << c.d << " M " << c.m);
        set_all_avg(0);
        set_all_mag(c.m);
        const int32_t step = c.m / c.d;
        const int32_t top = (c.m + step - 1) / step * step;
        for (int32_t block = 1; block <= top / step; ++block) {
            spectrum_average(*s, c.d);
            ASSERT_EQ(uniform_avg(), block * step) << "rising, block " << block;
        }
        for (int32_t block = 0; block < 6; ++block) {
            spectrum_average(*s, c.d);
            ASSERT_EQ(uniform_avg(), block % 2 == 0 ? top - step : top) << "alternating, block " << block;
        }
    }
}

// A magnitude too small to step by (below the divisor) no longer holds the
// shown value: the distance to it sets the fall, a share of it per block.
TEST_F(SmoothingTest, MagnitudeBelowTheDivisorStillLetsTheShownValueFall) {
    for (const int32_t d : {1, 8, 20}) {
        for (const int32_t m : {0, d - 1}) {
            set_all_avg(5000);
            set_all_mag(m);
            spectrum_average(*s, d);
            EXPECT_EQ(uniform_avg(), 5000 - (5000 - m) / d) << "d " << d << " M " << m;
        }
    }
}

TEST_F(SmoothingTest, EqualMagnitudeFallsByOneStep) {
    for (const int32_t d : {1, 8}) {
        set_all_avg(800);
        set_all_mag(800);
        spectrum_average(*s, d);
        EXPECT_EQ(uniform_avg(), 800 - 800 / d) << "d " << d;
    }
}

// From A down to a steady small M the value falls by (A - M) / d per block
// while that is the larger step, so it gets within a tenth of A - M of M in
// at most 3 d blocks (the old rule, by M / d, took d * (A / M - 1) blocks).
TEST_F(SmoothingTest, FallsWithinThreeDivisorsAfterAStrongSignal) {
    struct Case {
        int32_t a;
        int32_t m;
        int32_t d;
    };
    for (const Case& c : {Case{10000, 100, 4}, Case{51200, 512, 8}, Case{6000, 2000, 1}, Case{16776704, 0, 20},
                          Case{900000, 3, 12}}) {
        SCOPED_TRACE(::testing::Message() << "A " << c.a << " M " << c.m << " d " << c.d);
        set_all_avg(c.a);
        set_all_mag(c.m);
        // Down without a step back up until it reaches M (then it swings about M as a steady input does).
        int32_t last = c.a;
        int32_t blocks = 0;
        while (last - c.m >= (c.a - c.m) / 10 && blocks < 1000) {
            spectrum_average(*s, c.d);
            ++blocks;
            const int32_t v = uniform_avg();
            ASSERT_LT(v, last) << "block " << blocks;
            ASSERT_GE(v, 0) << "block " << blocks;
            last = v;
        }
        EXPECT_LE(blocks, 3 * c.d);
    }
}

// The rule as it stood before gone signals were let go: up and down by the
// new magnitude over the divisor. Frozen here to hold the picture of
// repeating input to it, since the picture tests compare the code with itself.
void frozen_average(int32_t* avg, const int32_t* mag, int32_t d) {
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        const int32_t step = mag[k] / d;
        avg[k] = mag[k] > avg[k] ? avg[k] + step : avg[k] - step;
    }
}

// Blocks that repeat exactly (tones on multiples of 10 Hz, no noise) give the
// same shown values as the frozen rule, block after block, from the start.
TEST(SmoothingKeepsRepeatingInput, SameValuesAsTheFrozenRule) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, double>> tones;  // bin, amplitude
    };
    const Case cases[] = {
        {"one tone", {{60, 8000.0}}},
        {"three tones", {{70, 12000.0}, {150, 3000.0}, {256, 200.0}}},
        {"full scale", {{100, 32767.0}}},
        {"weak", {{40, 3.0}, {300, 1.0}}},
    };
    for (const int32_t d : {1, 2, 4, 8, 12, 16, 20}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", d " << d);
            auto a = std::make_unique<SpectrumAnalysis>();
            ASSERT_TRUE(spectrum_init(*a));
            for (int32_t n = 0; n < kAnalysisLength; ++n) {
                double v = 0.0;
                for (const auto& [bin, amp] : c.tones) v += amp * std::sin(2.0 * kPi * bin * n / kAnalysisLength);
                a->spectrum_input[n] = static_cast<int32_t>(std::lround(v));
            }
            spectrum_compute(*a);
            std::vector<int32_t> frozen(kAnalysisBins, 0);
            for (int32_t block = 0; block < 60; ++block) {
                spectrum_average(*a, d);
                frozen_average(frozen.data(), a->spectrum_mag, d);
                for (int32_t k = 0; k < kAnalysisBins; ++k)
                    ASSERT_EQ(a->spectrum_avg[k], frozen[k]) << "block " << block << " bin " << k;
            }
        }
    }
}

// A tone, then silence or noise: the tone's bin falls to within a tenth of
// its height above the bin's steady noise level in at most 3 d blocks. The
// steady level is what the bin shows after a long run of that noise alone.
TEST(SmoothingLetsGo, ToneThenSilenceOrNoiseFallsWithinThreeDivisors) {
    constexpr int32_t kBin = 150;  // 1500 Hz
    for (const double noise_rms : {0.0, 30.0, 300.0}) {
        for (const int32_t d : {1, 4, 8, 20}) {
            SCOPED_TRACE(::testing::Message() << "noise rms " << noise_rms << ", d " << d);
            auto a = std::make_unique<SpectrumAnalysis>();
            ASSERT_TRUE(spectrum_init(*a));
            std::mt19937 rng(1234u + static_cast<uint32_t>(d));
            std::normal_distribution<double> noise(0.0, noise_rms > 0.0 ? noise_rms : 1.0);
            auto block = [&](double tone) {
                for (int32_t n = 0; n < kAnalysisLength; ++n) {
                    double v = tone * std::sin(2.0 * kPi * 1500.0 * n / 10240.0 + 0.3);
                    if (noise_rms > 0.0) v += noise(rng);
                    a->spectrum_input[n] = static_cast<int32_t>(std::lround(v));
                }
                spectrum_compute(*a);
                spectrum_average(*a, d);
            };
            // The noise's steady level at the tone's bin, as the smoothing shows it.
            int64_t steady_sum = 0;
            for (int32_t i = 0; i < 40 * d + 200; ++i) {
                block(0.0);
                if (i >= 20 * d) steady_sum += a->spectrum_avg[kBin];
            }
            const double steady = static_cast<double>(steady_sum) / (20 * d + 200);
            for (int32_t i = 0; i < 61; ++i) block(10000.0);  // 6 s of tone, ending on the top with d = 1
            const double height = a->spectrum_avg[kBin] - steady;
            ASSERT_GT(height, 1e6);
            double worst = 0.0;
            for (int32_t i = 0; i < 3 * d; ++i) block(0.0);
            // Noise moves the value about its level; the worst of a few later blocks must also stay down.
            for (int32_t i = 0; i < 5; ++i) {
                worst = std::max(worst, a->spectrum_avg[kBin] - steady);
                block(0.0);
            }
            EXPECT_LT(worst, height / 10.0) << "height " << height << " steady " << steady;
        }
    }
}

// Every bin gets its own random magnitude per block; the shown value never
// goes below 0. A divisor below 1 (typed 0, text, or negative) acts as 1.
TEST_F(SmoothingTest, ShownValuesStayNonNegativeForAnyDivisor) {
    auto twin = std::make_unique<SpectrumAnalysis>();
    for (const int32_t d : {1, 2, 4, 8, 12, 16, 20, 0, -1, -8, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(::testing::Message() << "d " << d);
        std::mt19937 rng(static_cast<uint32_t>(d) * 2654435761u);
        std::uniform_int_distribution<int32_t> magnitude(0, 32767 * 512);
        std::uniform_int_distribution<int32_t> small(0, 40);
        set_all_avg(0);
        std::fill(std::begin(twin->spectrum_avg), std::end(twin->spectrum_avg), 0);
        for (int32_t block = 0; block < 60; ++block) {
            for (int32_t k = 0; k < kAnalysisBins; ++k) {
                const int32_t kind = (k + block) % 3;
                s->spectrum_mag[k] = kind == 0 ? 0 : kind == 1 ? small(rng) : magnitude(rng);
                twin->spectrum_mag[k] = s->spectrum_mag[k];
            }
            spectrum_average(*s, d);
            spectrum_average(*twin, std::max(d, 1));
            for (int32_t k = 0; k < kAnalysisBins; ++k) {
                ASSERT_GE(s->spectrum_avg[k], 0) << "block " << block << " bin " << k;
                ASSERT_EQ(s->spectrum_avg[k], twin->spectrum_avg[k]) << "block " << block << " bin " << k;
            }
        }
    }
}

TEST_F(SmoothingTest, ZeroOrNegativeDivisorAlternatesLikeOne) {
    for (const int32_t d : {0, -3}) {
        set_all_avg(0);
        set_all_mag(1000);
        for (int32_t block = 0; block < 4; ++block) {
            spectrum_average(*s, d);
            EXPECT_EQ(uniform_avg(), block % 2 == 0 ? 1000 : 0) << "d " << d << " block " << block;
        }
    }
}

}  // namespace
}  // namespace vortane
