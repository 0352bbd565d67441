// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/signal_delay.h"

#include <cmath>
#include <numbers>
#include <random>

namespace vortane::test {

// Makes repeatable test noise and finds where it starts in a recording. find_delay slides the
// played signal over the recording and keeps the lag with the largest sum of products: {1, 2} in
// {0, 1, 2} sums to 2 at lag 0 and 5 at lag 1, so the answer is 1. Only sums above zero count, and
// a tie keeps the earlier lag.
std::optional<size_t> find_delay(const std::vector<float>& played, const std::vector<float>& recorded) {
    if (played.empty() || recorded.size() < played.size()) return std::nullopt;
    std::optional<size_t> best;
    double best_sum = 0.0;
    // Direct sums: the recordings of the tests are short, and the direct form
    // has no edge effects to get wrong.
    for (size_t lag = 0; lag + played.size() <= recorded.size(); ++lag) {
        double sum = 0.0;
        for (size_t k = 0; k < played.size(); ++k) sum += static_cast<double>(played[k]) * recorded[lag + k];
        if (sum > best_sum) {
            best_sum = sum;
            best = lag;
        }
    }
    return best;
}

std::vector<float> band_noise(size_t frames, double rate, unsigned seed) {
    constexpr int kTaps = 255;
    std::vector<double> taps(kTaps);
    // Cutoffs as fractions of the rate; 3000 Hz at 48000 is 0.0625.
    const double low = 200.0 / rate, high = 3000.0 / rate;
    for (int n = 0; n < kTaps; ++n) {
        const double m = n - (kTaps - 1) / 2.0;
        auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); };
        const double window = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / (kTaps - 1));
        // A low-pass at the upper cutoff minus one at the lower leaves the band between.
        taps[n] = (2 * high * sinc(2 * high * m) - 2 * low * sinc(2 * low * m)) * window;
    }
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 0.25);
    // The extra samples give even the last output a full filter span, without a fade at the edges.
    std::vector<double> white(frames + kTaps);
    for (double& w : white) w = gauss(random);
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k) sum += taps[k] * white[i + k];
        out[i] = static_cast<float>(sum);
    }
    return out;
}

}  // namespace vortane::test
