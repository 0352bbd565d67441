// SPDX-License-Identifier: GPL-3.0-or-later
// The Morse decoder on its own (no band-pass), on keyed tones in white
// Gaussian noise: the first character of a transmission is read like the
// others, and noise whose level changes prints (almost) nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/measure/cw/keyer.h"
#include "dsp/morse_decoder.h"

namespace vortane {
namespace {

constexpr int kRate = 10240;
constexpr double kPeak = 1464.0;
constexpr double kTone = 700.0;

// Noise sigma for a key-down SNR in 500 Hz.
double sigma_for(double snr_db) {
    return kPeak / std::sqrt(2.0) * std::sqrt(kRate / 2.0 / 500.0) / std::pow(10.0, snr_db / 20.0);
}

// Decodes key levels (0..1) with noise scaled per sample by gain (empty: 1).
std::string decode(const std::vector<double>& key, double sigma, const std::vector<double>& gain, unsigned seed) {
    auto decoder = std::make_unique<MorseDecoder>();
    decoder->reset();
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<int32_t> block;
    std::string out;
    for (size_t start = 0; start < key.size(); start += 1024) {
        block.clear();
        for (size_t i = start; i < std::min(key.size(), start + 1024); ++i) {
            const double g = gain.empty() ? 1.0 : gain[i];
            const double v = kPeak * key[i] * std::sin(2.0 * std::numbers::pi * kTone * static_cast<double>(i) / kRate) +
                             g * sigma * gauss(rng);
            block.push_back(static_cast<int32_t>(std::lround(v)));
        }
        decoder->process(block.data(), static_cast<int32_t>(block.size()), kTone);
        for (char c; decoder->take(c);) out += c;
    }
    decoder->finish();
    for (char c; decoder->take(c);) out += c;
    return out;
}

struct FirstCase {
    double wpm;
    double snr_db;
};

class FirstCharacter : public ::testing::TestWithParam<FirstCase> {};

// The squelch needs a few marks to open; the first character, keyed before
// it opened, must still come out right (not lost, not read as another).
TEST_P(FirstCharacter, IsReadAfterTheSquelchOpens) {
    const FirstCase c = GetParam();
    for (const std::string text : {"CQ DE K1ABC", "QRZ DE W9XY", "YL5 TEST"}) {
        std::vector<double> key(static_cast<size_t>(1.5 * kRate), 0.0);
        bench::key_text(key, text, c.wpm);
        key.insert(key.end(), static_cast<size_t>(kRate), 0.0);
        const std::string out = decode(key, sigma_for(c.snr_db), {}, 7u);
        const size_t first = out.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(out[first], text[0]) << "sent " << text << ", printed " << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FirstCharacter,
                         ::testing::Values(FirstCase{15, 6.0}, FirstCase{20, 6.0}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.wpm)) + "wpm"; });

struct NoiseCase {
    const char* name;
    int kind;  // 0: steps of 10 dB every 5 s; 1: bursts 10-20 dB up, 10-100 ms, about two a second
    size_t most;  // characters allowed in a minute (a steady signal prints about a hundred)
};

class ChangingNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(ChangingNoise, PrintsAlmostNothing) {
    const NoiseCase c = GetParam();
    const std::vector<double> key(static_cast<size_t>(60 * kRate), 0.0);
    std::vector<double> gain(key.size(), 1.0);
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (c.kind == 0) {
        for (size_t k = 0; k < gain.size(); ++k) gain[k] = (k / (5 * kRate)) % 2 == 0 ? 1.0 : std::sqrt(10.0);
    } else {
        for (size_t k = 0; k < gain.size();) {
            k += static_cast<size_t>(u(rng) * kRate);
            const auto len = static_cast<size_t>((0.01 + 0.09 * u(rng)) * kRate);
            const double g = std::pow(10.0, (10.0 + 10.0 * u(rng)) / 20.0);
            for (size_t j = k; j < std::min(gain.size(), k + len); ++j) gain[j] = g;
            k += len;
        }
    }
    const std::string out = decode(key, sigma_for(0.0), gain, 5u);
    size_t chars = 0;
    for (char ch : out) chars += ch != ' ' ? 1 : 0;
    EXPECT_LE(chars, c.most) << out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangingNoise,
                         ::testing::Values(NoiseCase{"steps", 0, 8}, NoiseCase{"bursts", 1, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortane
