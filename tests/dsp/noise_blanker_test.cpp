// SPDX-License-Identifier: GPL-3.0-or-later
// The noise blanker silences impulses, and only them: what it does not blank
// is its input delayed by the look-ahead, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/noise_blanker.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

constexpr int32_t kN = 20480;
constexpr int32_t L = NoiseBlanker::kLookAhead;

// Samples where out differs from in delayed by the look-ahead.
int32_t changed(const Signal& in, const Signal& out) {
    int32_t n = 0;
    for (size_t i = L; i < in.size(); ++i) n += out[i] != in[i - L];
    return n;
}

// Adds a burst at each of `at`: a spike, or a decaying ring of random sign
// (the shape a receiver's filters give a crash), peak `peak`.
void add_impulses(Signal& s, const std::vector<int32_t>& at, double peak, int32_t length) {
    const Signal noise = white_noise(length, 1.0, 77);
    for (int32_t start : at) {
        for (int32_t k = 0; k < length; ++k) {
            const double shape = length == 1 ? 1.0 : std::exp(-3.0 * k / length) * (noise[k] > 0 ? 1.0 : -1.0);
            s[start + k] += peak * shape;
        }
    }
}

TEST(NoiseBlanker, SilencesImpulsesWithTheirStartAndLeavesTheRest) {
    struct Case {
        std::string name;
        int32_t length;  // samples of each burst
        double peak;     // times the tone's amplitude
    };
    const std::vector<int32_t> at = {3000, 4280, 5560, 9000, 15000};
    for (const Case& c : {Case{"spike", 1, 15.0}, Case{"1 ms crash", 10, 15.0}, Case{"2 ms crash", 20, 8.0},
                          Case{"2 ms crash, loud", 20, 15.0}}) {
        const Signal clean = tone(kN, 700, 1000.0) + white_noise(kN, 300.0, 3);
        Signal in = clean;
        add_impulses(in, at, c.peak * 1000.0, c.length);
        NoiseBlanker nb;
        const Signal out = run(nb, in);
        // Every burst sample is silenced (its output comes L samples later).
        for (int32_t start : at) {
            for (int32_t k = 0; k < c.length; ++k) {
                if (std::abs(in[start + k] - clean[start + k]) > 3000.0) {
                    EXPECT_EQ(out[start + k + L], 0.0) << c.name << " at " << start + k;
                }
            }
        }
        // Little else: the look-ahead before, the hold after each burst.
        EXPECT_LE(changed(in, out), static_cast<int32_t>(at.size()) * (c.length + L + NoiseBlanker::kHold + 1))
            << c.name;
    }
}

TEST(NoiseBlanker, LeavesNoiseAndKeyedToneAsTheyWere) {
    // White noise alone, and a tone keyed on and off 30 dB above the noise:
    // at the default level nothing is blanked in the noise, and each key-down
    // (a lasting rise, not an impulse) costs at most a few milliseconds.
    Signal noise = white_noise(kN, 300.0, 9);
    NoiseBlanker a;
    EXPECT_EQ(changed(noise, run(a, noise)), 0);

    Signal keyed = white_noise(kN, 30.0, 5);
    const Signal t = tone(kN, 700, 1500.0);
    for (int32_t i = 0; i < kN; ++i) {
        if ((i / 1024) % 2 == 1) keyed[i] += t[i];
    }
    NoiseBlanker b;
    const int32_t key_downs = kN / 2048;
    EXPECT_LE(changed(keyed, run(b, keyed)), key_downs * 60);
}

TEST(NoiseBlanker, HigherLevelBlanksSmallerImpulses) {
    // An impulse 6 times the running mean magnitude of white noise: below the
    // threshold at level 1, above it at level 10.
    struct Case {
        int32_t level;
        bool blanked;
    };
    for (const Case& c : {Case{1, false}, Case{NoiseBlanker::kDefaultLevel, false}, Case{10, true}}) {
        Signal in = white_noise(kN, 300.0, 4);
        const double mean_magnitude = 300.0 * std::sqrt(2.0 / kPi);
        in[10000] = 6.0 * mean_magnitude;
        NoiseBlanker nb;
        nb.set_level(c.level);
        const Signal out = run(nb, in);
        EXPECT_EQ(out[10000 + L] == 0.0, c.blanked) << "level " << c.level;
    }
    EXPECT_GT(NoiseBlanker::threshold_factor(1), NoiseBlanker::threshold_factor(2));
    EXPECT_GT(NoiseBlanker::threshold_factor(9), NoiseBlanker::threshold_factor(10));
}

TEST(NoiseBlanker, ResetStartsFromSilence) {
    NoiseBlanker nb;
    Signal a = tone(4096, 700, 1000.0);
    run(nb, a);
    nb.reset();
    Signal b = tone(64, 700, 1000.0);
    const Signal out = run(nb, b);
    for (int32_t i = 0; i < L; ++i) EXPECT_EQ(out[i], 0.0);  // the cleared look-ahead
    for (int32_t i = L; i < 64; ++i) EXPECT_EQ(out[i], b[i - L]);
}

}  // namespace
}  // namespace vortane
