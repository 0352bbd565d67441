// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming FIR with sets of any length from 1 to 1024 taps: every kernel
// sums in tap order, blocks of any size give the plain convolution over the
// true past input, and a set of another length takes over exactly.
#include "dsp/fir_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dsp/fir_kernels.h"

namespace vortane {
namespace {

constexpr int32_t kTapCounts[] = {1, 2, 3, 200, 201, 511, 801, 1000, kMaxTaps};

Taps random_taps(int32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.05, 0.05);
    Taps t;
    t.assign_zero(n);
    for (double& v : t) v = d(rng);
    return t;
}

std::vector<int32_t> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-32768, 32767);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// y[n] = sum over i, in tap order, of taps[i] * x[n - (N - 1) + i], silence before x[0].
int32_t plain_output(const std::vector<int32_t>& x, size_t n, const Taps& taps, double gain) {
    const auto len = static_cast<long>(taps.size());
    double sum = 0.0;
    for (long i = 0; i < len; ++i) {
        const long k = static_cast<long>(n) - (len - 1) + i;
        sum = sum + (k >= 0 ? static_cast<double>(x[k]) : 0.0) * taps[i];
    }
    return static_cast<int32_t>(sum * gain);
}

TEST(FirTapCount, EveryKernelSumsInTapOrderForAnyLength) {
    const auto x = noise(kMaxTaps + 1024, 5);
    const std::vector<double> lin(x.begin(), x.end());
    int32_t kernel_count = 0;
    const fir_kernels::Kernel* kernels = fir_kernels::all(&kernel_count);
    for (int32_t k = 0; k < kernel_count; ++k) {
        if (!kernels[k].supported) continue;
        for (int32_t n_taps : kTapCounts) {
            const Taps taps = random_taps(n_taps, n_taps);
            for (int32_t count : {1, 31, 33, 128, 1024}) {
                std::vector<double> sums(count);
                kernels[k].fn(lin.data(), taps.data(), n_taps, sums.data(), count);
                for (int32_t n = 0; n < count; ++n) {
                    double expected = 0.0;
                    for (int32_t i = 0; i < n_taps; ++i) expected = expected + lin[n + i] * taps[i];
                    ASSERT_EQ(sums[n], expected) << kernels[k].name << " taps " << n_taps << " count " << count
                                                 << " output " << n;
                }
            }
        }
    }
}

// Blocks of 1024, of 128 and of odd sizes (one longer than the FIR's internal
// chunk), from the very first sample, against the plain sum and fir_step.
TEST(FirTapCount, BlocksOfAnySizeGiveThePlainConvolution) {
    const std::vector<std::vector<int32_t>> block_plans = {
        {1024, 1024, 1024}, std::vector<int32_t>(24, 128), {1, 7, 333, 1025, 1, 999, 706}};
    const auto x = noise(3072, 9);
    for (int32_t n_taps : kTapCounts) {
        const Taps taps = random_taps(n_taps, 100 + n_taps);
        for (const auto& plan : block_plans) {
            FirState blocked;
            FirState stepped;
            std::atomic<int32_t> cw{50};  // the x5 gain
            std::vector<int32_t> out(x.size());
            size_t at = 0;
            for (int32_t m : plan) {
                fir_block(x.data() + at, out.data() + at, m, taps.data(), n_taps, blocked, cw);
                at += m;
            }
            ASSERT_EQ(at, x.size());
            for (size_t n = 0; n < x.size(); ++n) {
                const auto by_step = static_cast<int32_t>(fir_step(x[n], taps.data(), n_taps, stepped) * 5.0);
                ASSERT_EQ(out[n], plain_output(x, n, taps, 5.0)) << "taps " << n_taps << " sample " << n;
                ASSERT_EQ(out[n], by_step) << "taps " << n_taps << " sample " << n;
            }
            EXPECT_EQ(blocked.fir_write_pos, stepped.fir_write_pos);
            EXPECT_EQ(blocked.fir_read_pos, stepped.fir_read_pos);
        }
    }
}

// Each block filtered with a set of another length: from the first block on,
// the new set sums over the true past input, however long it reaches back.
TEST(FirTapCount, SwitchingLengthsBetweenBlocksIsExact) {
    const Taps sets[] = {random_taps(200, 1), random_taps(801, 2), random_taps(3, 3), random_taps(kMaxTaps, 4),
                         random_taps(200, 5), random_taps(1000, 6), random_taps(1, 7)};
    constexpr int32_t kBlock = 1024;
    const auto x = noise(std::size(sets) * kBlock, 21);
    FirState fir;
    std::atomic<int32_t> cw{0};
    std::vector<int32_t> out(kBlock);
    for (size_t b = 0; b < std::size(sets); ++b) {
        const Taps& taps = sets[b];
        fir_block(x.data() + b * kBlock, out.data(), kBlock, taps.data(), taps.size(), fir, cw);
        for (int32_t k = 0; k < kBlock; ++k)
            ASSERT_EQ(out[k], plain_output(x, b * kBlock + k, taps, 1.0)) << "block " << b << " sample " << k;
    }
}

TEST(FirTapCount, CountsOutsideOneTo1024AreClamped) {
    const auto x = noise(2048, 2);
    Taps taps = random_taps(kMaxTaps, 8);
    std::atomic<int32_t> cw{0};
    const struct { int32_t asked, used; } cases[] = {{0, 1}, {-5, 1}, {kMaxTaps + 1, kMaxTaps}, {1 << 30, kMaxTaps}};
    for (const auto& c : cases) {
        FirState a, b;
        std::vector<int32_t> out_a(x.size()), out_b(x.size());
        fir_block(x.data(), out_a.data(), 2048, taps.data(), c.asked, a, cw);
        fir_block(x.data(), out_b.data(), 2048, taps.data(), c.used, b, cw);
        EXPECT_EQ(out_a, out_b) << c.asked;
    }
}

}  // namespace
}  // namespace vortane
