// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/tone_fit.h"

#include <cmath>

namespace vortane::test {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

std::vector<float> tone_sum(const std::vector<double>& frequencies, double amplitude, double rate, size_t frames) {
    std::vector<float> tones(frames, 0.0f);
    for (size_t k = 0; k < frames; ++k)
        for (const double f : frequencies) tones[k] += static_cast<float>(amplitude * std::sin(2 * kPi * f * k / rate));
    return tones;
}

ToneFit fit_tones(const std::vector<float>& recording, size_t from, size_t to, const std::vector<double>& frequencies,
                  double amplitude, double rate) {
    ToneFit fit;
    std::vector<double> residual(recording.begin() + static_cast<long>(from), recording.begin() + static_cast<long>(to));
    // Each tone is fitted to what the earlier ones left, so the order of frequencies matters
    // slightly when they overlap within the window.
    for (size_t i = 0; i < frequencies.size(); ++i) {
        double ys = 0, yc = 0;
        for (size_t k = 0; k < residual.size(); ++k) {
            // Phase counts from frame 0 of the recording, so the delay does not depend on where
            // the window starts.
            const double w = 2 * kPi * frequencies[i] * static_cast<double>(k + from) / rate;
            ys += residual[k] * std::sin(w);
            yc += residual[k] * std::cos(w);
        }
        // Sine squared averages one half over whole periods, hence the 2; the window must span
        // many periods and never be empty.
        const double a = 2 * ys / residual.size(), b = 2 * yc / residual.size();
        for (size_t k = 0; k < residual.size(); ++k) {
            const double w = 2 * kPi * frequencies[i] * static_cast<double>(k + from) / rate;
            residual[k] -= a * std::sin(w) + b * std::cos(w);
        }
        fit.level_db.push_back(20 * std::log10(std::hypot(a, b) / amplitude));
        // A tone late by phase p has a = cos p and b = -sin p. At 1000 Hz and rate 48000, a = 0
        // and b = -1 give a quarter period, 12 frames.
        if (i == 0)
            fit.delay_frames = std::fmod(std::atan2(-b, a) + 2 * kPi, 2 * kPi) / (2 * kPi * frequencies[0] / rate);
    }
    double energy = 0;
    for (const double e : residual) energy += e * e;
    // One whole tone left in would read about 0 dB.
    fit.residual_db = 10 * std::log10(2 * energy / residual.size() / (amplitude * amplitude));
    return fit;
}

}  // namespace vortane::test
