// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generated test signals for the stages and the measurements made on them.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vortane::test {

inline constexpr double kRate = 10240.0;
inline constexpr double kPi = std::numbers::pi;

using Signal = std::vector<double>;

inline Signal tone(int32_t n, double hz, double amplitude, int32_t start = 0) {
    Signal s(n);
    for (int32_t i = 0; i < n; ++i) s[i] = amplitude * std::sin(2 * kPi * hz * (i + start) / kRate);
    return s;
}

inline Signal white_noise(int32_t n, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, sigma);
    Signal s(n);
    for (auto& x : s) x = d(rng);
    return s;
}

// Voiced speech stand-in: harmonics 2..20 of a pitch gliding between about
// 95 and 205 Hz, amplitude 1/k, with a syllable-rate envelope.
inline Signal speech_like(int32_t n, double amplitude) {
    Signal s(n);
    double phase = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double pitch = 150 + 40 * std::sin(2 * kPi * 3 * t) + 15 * std::sin(2 * kPi * 7.3 * t);
        phase += 2 * kPi * pitch / kRate;
        double v = 0.0;
        for (int k = 2; k <= 20; ++k) v += std::sin(k * phase) / k;
        s[i] = amplitude * (0.6 + 0.4 * std::sin(2 * kPi * 4 * t)) * v;
    }
    return s;
}

inline Signal operator+(Signal a, const Signal& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

// Runs a stage over the whole signal in blocks of `block` samples.
template <typename Stage>
Signal run(Stage& stage, Signal s, int32_t block = 1024) {
    for (size_t i = 0; i < s.size(); i += block) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, s.size() - i));
        stage.process(s.data() + i, n);
    }
    return s;
}

// Amplitude of the component at hz in s[from, from + n) (least squares over a
// whole number of periods, so pick n accordingly).
inline double amplitude_at(const Signal& s, int32_t from, int32_t n, double hz) {
    double c = 0.0, q = 0.0;
    for (int32_t i = from; i < from + n; ++i) {
        c += s[i] * std::cos(2 * kPi * hz * i / kRate);
        q += s[i] * std::sin(2 * kPi * hz * i / kRate);
    }
    return 2.0 / n * std::hypot(c, q);
}

inline double rms(const Signal& s, int32_t from, int32_t n) {
    double e = 0.0;
    for (int32_t i = from; i < from + n; ++i) e += s[i] * s[i];
    return std::sqrt(e / n);
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// SNR in dB of the tone at hz in s[from, from + n): power of the fitted
// sinusoid against the power of what is left.
inline double tone_snr_db(const Signal& s, int32_t from, int32_t n, double hz) {
    double c = 0.0, q = 0.0;
    for (int32_t i = from; i < from + n; ++i) {
        c += s[i] * std::cos(2 * kPi * hz * i / kRate);
        q += s[i] * std::sin(2 * kPi * hz * i / kRate);
    }
    c *= 2.0 / n;
    q *= 2.0 / n;
    double rest = 0.0;
    for (int32_t i = from; i < from + n; ++i) {
        const double r = s[i] - c * std::cos(2 * kPi * hz * i / kRate) - q * std::sin(2 * kPi * hz * i / kRate);
        rest += r * r;
    }
    return 10.0 * std::log10((c * c + q * q) / 2.0 / (rest / n));
}

inline double largest_step(const Signal& s, int32_t from, int32_t n) {
    double m = 0.0;
    for (int32_t i = from + 1; i < from + n; ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
    return m;
}

}  // namespace vortane::test
