// SPDX-License-Identifier: GPL-3.0-or-later
// The band view's analysis on real FFTW: levels of steady tones, resolution,
// lines a second, averaging; the span and the columns it makes; the sample
// hand-over from the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "spectrum/band_analysis.h"
#include "spectrum/band_span.h"
#include "spectrum/sample_ring.h"

namespace vortane {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double hz;
    double dbfs;
};

// seconds of the tones (and white noise of noise_rms) through the analysis;
// returns the lines made.
int32_t run(BandAnalysis& a, const std::vector<Tone>& tones, double seconds, double noise_rms = 0.0,
            uint32_t seed = 1, size_t chunk = 1024) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t total = static_cast<size_t>(seconds * kBandRate);
    std::vector<float> block;
    int32_t lines = 0;
    static size_t n0 = 0;  // keeps the tones' phase running across calls
    for (size_t at = 0; at < total; at += chunk) {
        const size_t n = std::min(chunk, total - at);
        block.assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            double v = noise_rms * noise(rng);
            for (const Tone& t : tones)
                v += 32768.0 * std::pow(10.0, t.dbfs / 20.0) * std::sin(2.0 * kPi * t.hz * (n0 + i) / kBandRate);
            block[i] = static_cast<float>(std::lround(v));
        }
        n0 += n;
        lines += a.feed(block.data(), n, nullptr);
    }
    return lines;
}

// A steady tone's peak reads its level within 0.5 dB wherever it falls
// between bins, at the full span and at the narrowest, with and without averaging.
TEST(BandAnalysis, SteadyToneReadsItsLevel) {
    const Tone tones[] = {{700.0, -6.0}, {700.6, -20.0}, {1234.56, -40.0}, {3000.3, -60.0}, {4321.9, -3.0}};
    for (const double tau : {0.0, 0.5}) {
        for (const Tone& t : tones) {
            SCOPED_TRACE(::testing::Message() << t.hz << " Hz, " << t.dbfs << " dBFS, tau " << tau);
            auto a = std::make_unique<BandAnalysis>();
            ASSERT_TRUE(a->ready());
            a->set_time_constant(tau);
            run(*a, {t}, 4.0);
            for (const int32_t width : {kBandMaxSpanHz, kBandMinSpanHz}) {
                for (const int32_t columns : {300, 1400}) {
                    const BandSpan span = band_span(t.hz, width);
                    std::vector<float> col(columns);
                    band_columns(a->latest(), span, columns, col.data());
                    const auto peak = std::max_element(col.begin(), col.end());
                    EXPECT_NEAR(*peak, t.dbfs, 0.5) << "span " << width << ", " << columns << " columns";
                    // ... and at the tone's own column.
                    const double hz = column_hz(span, columns, static_cast<double>(peak - col.begin()) + 0.5);
                    EXPECT_NEAR(hz, t.hz, std::max(2.5, span.width() / columns)) << "span " << width;
                }
            }
        }
    }
}

// Two tones 7.5 Hz apart (three 2.5 Hz bins) show as two peaks with a dip of
// more than 3 dB between them at the narrowest span; one tone shows one peak.
TEST(BandAnalysis, ResolvesTonesAFewHertzApart) {
    auto a = std::make_unique<BandAnalysis>();
    run(*a, {{700.0, -20.0}, {707.5, -20.0}}, 2.0);
    const BandSpan span = band_span(703.75, kBandMinSpanHz);
    std::vector<float> col(1000);
    band_columns(a->latest(), span, 1000, col.data());
    const int32_t x0 = hz_column(span, 1000, 700.0);
    const int32_t x1 = hz_column(span, 1000, 707.5);
    const float between = *std::min_element(col.begin() + x0, col.begin() + x1);
    EXPECT_GT(std::min(col[x0], col[x1]) - between, 3.0f);
}

// 40 lines a second, whatever size the pieces of input come in.
TEST(BandAnalysis, FortyLinesASecondInAnyPieces) {
    for (const size_t chunk : {size_t{1}, size_t{128}, size_t{1000}, size_t{4096}, size_t{10240}}) {
        auto a = std::make_unique<BandAnalysis>();
        int32_t calls = 0;
        std::vector<float> block(chunk, 0.0f);
        int32_t lines = 0;
        const size_t total = 10 * kBandRate;
        for (size_t at = 0; at < total; at += chunk)
            lines += a->feed(block.data(), std::min(chunk, total - at), [&](const float*) { ++calls; });
        EXPECT_EQ(lines, 400) << chunk;
        EXPECT_EQ(calls, lines);
    }
}

// Averaging: a noise bin's level wanders far less with a time constant of a
// second than without; silence reads the floor.
TEST(BandAnalysis, AveragingSteadiesNoise) {
    auto spread = [](double tau) {
        auto a = std::make_unique<BandAnalysis>();
        a->set_time_constant(tau);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 300.0);
        std::vector<float> hop(kBandHop);
        std::vector<float> levels;
        for (int32_t line = 0; line < 320; ++line) {
            for (float& v : hop) v = static_cast<float>(std::lround(noise(rng)));
            a->feed(hop.data(), hop.size(), nullptr);
            if (line >= 120) levels.push_back(a->latest()[800]);  // after 3 s
        }
        double mean = 0.0, var = 0.0;
        for (const float v : levels) mean += v;
        mean /= static_cast<double>(levels.size());
        for (const float v : levels) var += (v - mean) * (v - mean);
        return std::sqrt(var / static_cast<double>(levels.size()));
    };
    const double plain = spread(0.0);
    const double averaged = spread(1.0);
    EXPECT_GT(plain, 3.0);
    EXPECT_LT(averaged, plain / 3.0);

    auto a = std::make_unique<BandAnalysis>();
    run(*a, {}, 1.0);
    EXPECT_EQ(a->latest()[400], kBandFloorDb);
}

TEST(BandSpan, CentredAndKeptWithinTheBand) {
    struct Case {
        double centre, width, lo, hi;
    } cases[] = {
        {600, 500, 350, 850},   {100, 500, 0, 500},     {5000, 500, 4620, 5120},
        {600, 99999, 0, 5120},  {600, 100, 350, 850},   {2560, 2000, 1560, 3560},
    };
    for (const Case& c : cases) {
        const BandSpan s = band_span(c.centre, c.width);
        EXPECT_DOUBLE_EQ(s.lo_hz, c.lo) << c.centre << " " << c.width;
        EXPECT_DOUBLE_EQ(s.hi_hz, c.hi) << c.centre << " " << c.width;
    }
    const BandSpan s = band_span(600, 500);
    for (const double hz : {350.0, 600.0, 849.9}) EXPECT_NEAR(column_hz(s, 800, hz_column(s, 800, hz)), hz, 500.0 / 800);
}

TEST(BandLevels, FloorSitsATenthUpAndColoursRise) {
    const BandLevels l = band_levels(-100.0f, 60.0f, 5.0f);
    EXPECT_FLOAT_EQ(l.bottom, -101.0f);
    EXPECT_FLOAT_EQ(l.fraction(-200.0f), 0.0f);
    EXPECT_FLOAT_EQ(l.fraction(0.0f), 1.0f);
    EXPECT_EQ(waterfall_colour(l, -200.0f, 1.0f), 0xff000000u);
    EXPECT_EQ(waterfall_colour(l, 0.0f, 1.0f), 0xffffffffu);
    auto brightness = [](uint32_t c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255); };
    uint32_t last = 0;
    for (float db = l.bottom; db <= l.bottom + l.range; db += 1.0f) {
        const uint32_t b = brightness(waterfall_colour(l, db, 1.0f));
        EXPECT_GE(b + 40, last) << db;  // rises overall (hue turns may dip a little)
        last = b;
    }
    // More contrast: a level below the middle looks darker.
    const float low = l.bottom + 0.3f * l.range;
    EXPECT_LT(brightness(waterfall_colour(l, low, 2.0f)), brightness(waterfall_colour(l, low, 1.0f)));
}

// The ring hands samples over in order across threads and drops, counting,
// what does not fit rather than waiting.
TEST(SampleRing, HandsOverInOrderAndDropsWhenFull) {
    SampleRing small(8);
    const int32_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    small.write(ten, 10);
    EXPECT_EQ(small.dropped(), 2u);
    float out[10] = {};
    EXPECT_EQ(small.read(out, 10), 8u);
    EXPECT_EQ(out[7], 7.0f);

    SampleRing ring(1000);
    constexpr int32_t kTotal = 200000;
    std::thread writer([&] {
        int32_t chunk[64];
        for (int32_t at = 0; at < kTotal;) {
            for (int32_t i = 0; i < 64; ++i) chunk[i] = at + i;
            const uint64_t before = ring.dropped();
            ring.write(chunk, 64);
            const uint64_t lost = ring.dropped() - before;
            at += 64 - static_cast<int32_t>(lost);  // what was dropped is sent again
            if (lost > 0) std::this_thread::yield();
        }
    });
    int32_t expect = 0;
    float got[100];
    while (expect < kTotal) {
        const size_t n = ring.read(got, 100);
        for (size_t i = 0; i < n; ++i) {
            if (got[i] != static_cast<float>(expect)) {
                ADD_FAILURE() << "sample " << expect << " came as " << got[i];
                expect = kTotal;
                break;
            }
            ++expect;
        }
    }
    writer.join();
}

}  // namespace
}  // namespace vortane
