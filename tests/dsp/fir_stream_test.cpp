// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fir_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/fir_kernels.h"

namespace vortane {
namespace {

// Holds the streaming filter to a plain convolution, to one-sample stepping and to its own results
// under other ways of splitting the input. Most comparisons are exact, which works only because
// sums are taken in tap order and truncated after the gain; adding in another order could change
// the last bits. FirState carries the sample history and the two positions between calls, so each
// independent run starts with a new one. The width passed in decides whether the outputs are
// multiplied by 5.
Taps start_up_taps() {
    Taps t{};
    DesignScratch scratch;
    design_filter(t.data(), 200, type_bandpass, win_hamming, 100, 4000, scratch);
    return t;
}

// Goes with a width of 400, the distance between these edges, so tests using this set expect the
// gain of 5.
Taps cw_taps() {
    Taps t{};
    DesignScratch scratch;
    design_filter(t.data(), 200, type_bandpass, win_hamming, 400, 800, scratch);
    return t;
}

// Both ends of the range are included, so an amplitude of 32768 goes one past the largest 16-bit
// sample. The fixed seed makes a failure repeatable.
std::vector<int32_t> noise(size_t n, int32_t amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-amplitude, amplitude);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// Filters the whole input in one call from a new state, so the output begins as if silence had
// come before it.
std::vector<int32_t> run(const std::vector<int32_t>& in, const Taps& taps, int32_t cw_width) {
    FirState fir;
    std::atomic<int32_t> cw{cw_width};
    std::vector<int32_t> out(in.size());
    fir_block(in.data(), out.data(), static_cast<int32_t>(in.size()), taps.data(), fir, cw);
    return out;
}

// The filter written out plainly: y[n] = sum over i of taps[i] * x[n - 199 + i],
// in tap order, with silence before the first sample.
std::vector<int32_t> direct_convolution(const std::vector<int32_t>& x, const Taps& taps, double gain) {
    std::vector<int32_t> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        for (int i = 0; i < 200; ++i) {
            // The newest sample meets taps[199] and the one 199 earlier meets taps[0]. The index
            // is made signed before the subtraction, as an unsigned one would wrap around for the
            // first 199 outputs.
            const long k = static_cast<long>(n) - 199 + i;
            sum = sum + (k >= 0 ? static_cast<double>(x[k]) : 0.0) * taps[i];
        }
        // The gain comes before the cast: 0.5 * 5 gives 2, whereas truncating first would give 0.
        y[n] = static_cast<int32_t>(sum * gain);
    }
    return y;
}

TEST(FirStream, NarrowCwGainRule) {
    // The gain applies from 1 to 599. Zero, negative widths and anything from 600 up leave the
    // output unscaled.
    const struct { int32_t cw_width; bool gain; } rule[] = {
        {0, false}, {1, true}, {50, true}, {400, true}, {599, true}, {600, false}, {800, false}, {-5, false}};
    const Taps taps = start_up_taps();
    for (const auto& r : rule) {
        EXPECT_EQ(narrow_cw_gain(r.cw_width), r.gain) << r.cw_width;
        // An impulse of A reads the taps out backwards, times 5 under the gain.
        constexpr int32_t A = 20000;
        std::vector<int32_t> impulse(200, 0);
        impulse[0] = A;
        const auto out = run(impulse, taps, r.cw_width);
        const double gain = r.gain ? 5.0 : 1.0;
        for (int k = 0; k < 200; ++k)
            ASSERT_EQ(out[k], static_cast<int32_t>(A * taps[199 - k] * gain)) << r.cw_width << " sample " << k;
    }
}

TEST(FirStream, MatchesDirectConvolutionOnNoise) {
    const auto x = noise(5000, 32768, 7);
    for (const auto& [taps, cw_width, gain] : {std::tuple{start_up_taps(), 0, 1.0}, std::tuple{cw_taps(), 400, 5.0}})
        EXPECT_EQ(run(x, taps, cw_width), direct_convolution(x, taps, gain)) << cw_width;
}

TEST(FirStream, BlockEqualsSampleBySampleStepping) {
    // Counts that leave every kind of remainder for the vectorised part,
    // and counts beyond one internal chunk.
    const Taps taps = cw_taps();
    for (int32_t count : {1, 2, 3, 7, 8, 31, 32, 33, 199, 200, 201, 1023, 1024, 1025, 3000}) {
        const auto x = noise(count, 30000, count);
        FirState stepped;
        std::vector<int32_t> expected(count);
        std::vector<double> expected_sums(count);
        for (int32_t n = 0; n < count; ++n) {
            // fir_step returns the sum without the gain, so the factor for width 400 is applied
            // here.
            expected_sums[n] = fir_step(x[n], taps.data(), stepped) * 5.0;
            expected[n] = static_cast<int32_t>(expected_sums[n]);
        }

        FirState blocked;
        std::atomic<int32_t> cw{400};
        std::vector<int32_t> out(count);
        fir_block(x.data(), out.data(), count, taps.data(), blocked, cw);
        EXPECT_EQ(out, expected) << count;
        // Equal output is not enough: the positions and the history must match too, because the
        // next call continues from them.
        EXPECT_EQ(blocked.fir_write_pos, stepped.fir_write_pos) << count;
        EXPECT_EQ(blocked.fir_read_pos, stepped.fir_read_pos) << count;
        for (int i = 0; i < 200; ++i) EXPECT_EQ(blocked.fir_history[i], stepped.fir_history[i]) << count;

        // Asked for, the results before truncation come too, and the rest is as before.
        FirState with_sums;
        std::vector<int32_t> out2(count);
        std::vector<double> sums(count);
        // This overload also takes the number of taps and an array for the sums, which hold the
        // values after the gain but before truncation.
        fir_block(x.data(), out2.data(), count, taps.data(), kFilterLength, with_sums, cw, sums.data());
        EXPECT_EQ(out2, expected) << count;
        EXPECT_EQ(sums, expected_sums) << count;
    }
}

TEST(FirStream, EveryKernelSumsInTapOrder) {
    const Taps taps = cw_taps();
    // Output i reads lin[i] to lin[i + 199], so the longest run of 700 outputs needs 199 samples
    // more than it produces.
    const auto x = noise(199 + 700, 32768, 11);
    std::vector<double> lin(x.begin(), x.end());
    int32_t count = 0;
    const fir_kernels::Kernel* kernels = fir_kernels::all(&count);
    for (int32_t k = 0; k < count; ++k) {
        // A kernel whose supported flag is clear is never called, so a pass says nothing about it.
        if (!kernels[k].supported) continue;
        for (int32_t n : {1, 31, 64, 700}) {
            std::vector<double> sums(n);
            kernels[k].fn(lin.data(), taps.data(), 200, sums.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                double expected = 0.0;
                for (int t = 0; t < 200; ++t) expected = expected + lin[i + t] * taps[t];
                ASSERT_EQ(sums[i], expected) << kernels[k].name << " count " << n << " output " << i;
            }
        }
    }
}

TEST(FirStream, HistoryCarriesAcrossCallsOfAnySize) {
    const Taps taps = start_up_taps();
    const auto x = noise(2048, 32768, 3);
    const auto whole = run(x, taps, 0);

    // Each list must add up to 2048, the input length. The 0 in the last one checks that an empty
    // call in mid-stream leaves the history as it was.
    for (const std::vector<int32_t>& splits : {std::vector<int32_t>{1024, 1024}, {1, 199, 824, 1024},
                                                {500, 3, 0, 1545}}) {
        FirState fir;
        std::atomic<int32_t> cw{0};
        std::vector<int32_t> out(x.size());
        size_t at = 0;
        for (int32_t n : splits) {
            fir_block(x.data() + at, out.data() + at, n, taps.data(), fir, cw);
            at += n;
        }
        EXPECT_EQ(out, whole);
    }
}

TEST(FirStream, ConstantInputSettlesOnTheTapSum) {
    const Taps taps = start_up_taps();
    constexpr int32_t c = 12345;
    double sequential_sum = 0.0;
    // Each product is added in turn, as the filter does it. Multiplying c by the finished tap sum
    // rounds differently, so that value is only compared within 1.
    for (double t : taps) sequential_sum = sequential_sum + c * t;
    const auto out = run(std::vector<int32_t>(600, c), taps, 0);
    double tap_sum = 0.0;
    for (double t : taps) tap_sum += t;
    // Output 199 is the first whose 200 samples are all c; index 198 still includes one sample of
    // the silence before the start.
    for (int n = 199; n < 600; ++n) {
        EXPECT_EQ(out[n], static_cast<int32_t>(sequential_sum)) << n;
        EXPECT_NEAR(out[n], c * tap_sum, 1.0) << n;
    }
}

TEST(FirStream, ResultsTruncateTowardZero) {
    Taps half{};
    half[199] = 0.5;  // each output is half the newest input
    // The negative odd inputs tell truncation from rounding down: -5 * 0.5 = -2.5 must give -2,
    // not -3.
    const struct { int32_t in, out; } cases[] = {{5, 2}, {-5, -2}, {1, 0}, {-1, 0}, {3, 1}, {-3, -1}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(run({c.in}, half, 0)[0], c.out) << c.in;
    // Under the x5 gain: -1 * 0.5 * 5 = -2.5 gives -2.
    EXPECT_EQ(run({-1}, half, 100)[0], -2);
}

TEST(FirStream, NothingHappensForEmptyOrNegativeCounts) {
    const Taps taps = start_up_taps();
    FirState fir;
    std::atomic<int32_t> cw{0};
    // The 77 is a marker that must survive each call. Both are single variables, so even one
    // sample processed by mistake would overwrite it.
    int32_t in = 1000, out = 77;
    for (int32_t count : {0, -1, -1024}) {
        fir_block(&in, &out, count, taps.data(), fir, cw);
        EXPECT_EQ(out, 77);
        EXPECT_EQ(fir.fir_write_pos, 0);
        // In a new state the read position is one ahead of the write position, and a call without
        // samples must move neither.
        EXPECT_EQ(fir.fir_read_pos, 1);
    }
}

}  // namespace
}  // namespace vortane
