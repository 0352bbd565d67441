// SPDX-License-Identifier: GPL-3.0-or-later
// The rate adapter driven as a device drives it, period after period, with a
// block callback that copies its input to its output: at 10240 Hz the samples
// come back exactly, after exactly the silence it lays down; at other rates a
// band of tones comes back within the converters' error, as late as latency()
// says; blocks are always whole, and a change of period is followed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/rate_adapter.h"
#include "tests/support/tone_fit.h"

namespace vortane::test {
namespace {

struct CopyProbe {
    unsigned long block = 0;
    unsigned long wrong_sizes = 0;
};

int copy_block(const int16_t* input, int16_t* output, unsigned long frames, void* context) {
    auto& probe = *static_cast<CopyProbe*>(context);
    if (frames != probe.block) ++probe.wrong_sizes;
    std::memcpy(output, input, frames * RateAdapter::kChannels * sizeof(int16_t));
    return 0;
}

// Runs the two channels of input through the adapter in periods of the given
// sizes (cycled), and returns the output channels.
std::vector<std::vector<float>> run(RateAdapter& adapter, const std::vector<std::vector<float>>& input,
                                    const std::vector<unsigned long>& periods, CopyProbe& probe, StreamHealth& health) {
    const BlockCallback callback{copy_block, &probe};
    std::vector<std::vector<float>> output(2, std::vector<float>(input[0].size(), 0.0f));
    size_t at = 0;
    for (size_t k = 0; at + periods[k % periods.size()] <= input[0].size(); ++k) {
        const unsigned long n = periods[k % periods.size()];
        const float* in[2] = {input[0].data() + at, input[1].data() + at};
        float* out[2] = {output[0].data() + at, output[1].data() + at};
        EXPECT_EQ(adapter.process(in, out, n, callback, health), 0);
        at += n;
    }
    for (auto& channel : output) channel.resize(at);
    return output;
}

TEST(RateAdapter, SixteenBitConversionsAreExactInversesAndHoldTheRange) {
    for (int s = -32768; s <= 32767; ++s) ASSERT_EQ(to_int16(to_float(static_cast<int16_t>(s))), s);
    const std::pair<float, int> cases[] = {{1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32768}, {-3.0f, -32768},
                                           {0.4f / 32768, 0},  {0.6f / 32768, 1}, {-0.6f / 32768, -1}};
    for (const auto& [x, expected] : cases) EXPECT_EQ(to_int16(x), expected) << x;
}

struct ExactCase {
    unsigned long period;
    unsigned long block;
    long lead;  // silence before the first sample; -1: not fixed here, only below block + period
};

class ExactRate : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactRate, SamplesComeBackExactlyAfterTheLeadAndBlocksAreWhole) {
    const ExactCase& c = GetParam();
    RateAdapter adapter;
    std::string error;
    ASSERT_TRUE(adapter.prepare(10240, c.period, c.period, c.block, error)) << error;
    EXPECT_FALSE(adapter.converts());
    const unsigned long lead = RateAdapter::lead_frames(10240, c.period, c.block);
    if (c.lead >= 0) {
        EXPECT_EQ(lead, static_cast<unsigned long>(c.lead));
    }
    EXPECT_LT(lead, c.block + c.period);
    EXPECT_DOUBLE_EQ(adapter.latency(), static_cast<double>(lead) / 10240);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(-32768, 32767);
    std::vector<std::vector<float>> input(2, std::vector<float>(40000));
    for (auto& channel : input)
        for (float& x : channel) x = to_float(static_cast<int16_t>(level(random)));
    CopyProbe probe{c.block};
    StreamHealth health;
    const auto output = run(adapter, input, {c.period}, probe, health);

    EXPECT_EQ(probe.wrong_sizes, 0u);
    EXPECT_EQ(health.dropouts.load(), 0u);
    EXPECT_GT(health.callbacks.load(), 0u);
    for (int ch = 0; ch < 2; ++ch) {
        for (size_t k = 0; k < output[ch].size(); ++k) {
            const float expected = k < lead ? 0.0f : input[ch][k - lead];
            ASSERT_EQ(output[ch][k], expected) << "channel " << ch << ", frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PeriodsAndBlocks, ExactRate,
                         ::testing::Values(ExactCase{128, 1024, 896}, ExactCase{1024, 1024, 0},
                                           ExactCase{2048, 1024, 0}, ExactCase{64, 128, 64},
                                           ExactCase{1024, 128, 0}, ExactCase{1000, 1024, -1},
                                           ExactCase{300, 128, -1}, ExactCase{100, 1024, -1}));

// Odd sizes in turn: every period is covered; the output is exact, only its
// start differs since each new size starts over.
TEST(RateAdapter, APeriodChangeStartsOverWithoutDropouts) {
    RateAdapter adapter;
    std::string error;
    ASSERT_TRUE(adapter.prepare(10240, 4096, 256, 1024, error)) << error;
    std::vector<std::vector<float>> input(2, std::vector<float>(30000, 0.25f));
    CopyProbe probe{1024};
    StreamHealth health;
    const BlockCallback callback{copy_block, &probe};
    size_t at = 0;
    for (unsigned long n : {256ul, 256ul, 4096ul, 512ul, 512ul, 512ul, 4096ul}) {
        std::vector<float> out0(n), out1(n);
        const float* in[2] = {input[0].data() + at, input[1].data() + at};
        float* out[2] = {out0.data(), out1.data()};
        adapter.process(in, out, n, callback, health);
        EXPECT_EQ(adapter.period(), n);
        at += n;
    }
    EXPECT_EQ(health.dropouts.load(), 0u);
    EXPECT_EQ(probe.wrong_sizes, 0u);
    // Larger than prepared: silence, counted, never an old period again.
    std::vector<float> big(8192, 1.0f);
    const float* in[2] = {big.data(), big.data()};
    float* out[2] = {big.data(), big.data()};
    adapter.process(in, out, 8192, callback, health);
    EXPECT_EQ(health.dropouts.load(), 1u);
    EXPECT_EQ(*std::max_element(big.begin(), big.end()), 0.0f);
}

struct ConvertedCase {
    unsigned rate;
    unsigned long period;
    unsigned long block;      // asked
    unsigned long block_run;  // the block the callback sees: low-latency blocks are cut finer
};

class ConvertedRate : public ::testing::TestWithParam<ConvertedCase> {};

TEST_P(ConvertedRate, TonesComeBackCleanAsLateAsTheLatencySays) {
    const ConvertedCase& c = GetParam();
    RateAdapter adapter;
    std::string error;
    ASSERT_TRUE(adapter.prepare(c.rate, c.period, c.period, c.block, error)) << error;
    EXPECT_TRUE(adapter.converts());
    EXPECT_EQ(adapter.block(), c.block_run);

    // 5 Hz: its period (200 ms) is longer than any delay the adapter adds.
    const std::vector<double> freqs = {5, 300, 1250, 3700};
    const double amplitude = 0.2;
    const size_t frames = 3 * c.rate + c.period;
    const std::vector<float> tones = tone_sum(freqs, amplitude, c.rate, frames);
    const std::vector<std::vector<float>> input = {tones, tones};
    CopyProbe probe{c.block_run};
    StreamHealth health;
    const auto output = run(adapter, input, {c.period}, probe, health);

    EXPECT_EQ(health.dropouts.load(), 0u);
    EXPECT_EQ(probe.wrong_sizes, 0u);
    ASSERT_GE(output[1].size(), 3 * c.rate);
    // Seconds 1 and 2: whole seconds, over which the tones are orthogonal.
    const ToneFit fit = fit_tones(output[1], c.rate, 3 * c.rate, freqs, amplitude, c.rate);
    double worst_gain_db = 0;
    for (const double level : fit.level_db) worst_gain_db = std::max(worst_gain_db, std::fabs(level));
    EXPECT_LT(worst_gain_db, 0.1);
    EXPECT_LT(fit.residual_db, -80.0);  // 16-bit steps at 10240 Hz and the converters' images
    const double said = adapter.latency() * c.rate;
    EXPECT_NEAR(fit.delay_frames, said, 2.0) << "latency() says " << said << " frames";
    std::printf("[ figures  ] %u Hz, period %lu, block %lu: delay %.1f frames (latency() %.1f), "
                "gain error %.4f dB, residual %.1f dB\n",
                c.rate, c.period, c.block_run, fit.delay_frames, said, worst_gain_db, fit.residual_db);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConvertedRate,
                         ::testing::Values(ConvertedCase{48000, 128, 128, 8}, ConvertedCase{48000, 1024, 1024, 1024},
                                           ConvertedCase{44100, 64, 1024, 1024}, ConvertedCase{96000, 2048, 128, 8},
                                           ConvertedCase{48000, 4800, 1024, 1024}));

}  // namespace
}  // namespace vortane::test
