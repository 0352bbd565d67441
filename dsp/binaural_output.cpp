// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/binaural_output.h"

#include <cmath>
#include <numbers>

namespace vortane {

namespace {

// Computes the windowed Hilbert coefficients once in the constructor, then runs them over a ring
// of past samples. The ring and its position carry over between calls, so a signal may be split
// into blocks of any length.
constexpr double kBeta = 6.0;

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    // Power series of the Bessel function; arguments here go no higher than kBeta, where the last
    // terms are negligible.
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

BinauralOutput::BinauralOutput() {
    const double m = kDelay;
    for (size_t j = 0; j < half_.size(); ++j) {
        // The 32 entries stand for n = 1, 3, ..., 63. At n = 63 r is 1, and the window ends at 1 /
        // I0(kBeta).
        const double n = static_cast<double>(2 * j + 1);
        const double r = n / m;
        const double window = bessel_i0(kBeta * std::sqrt(1.0 - r * r)) / bessel_i0(kBeta);
        half_[j] = 2.0 / (std::numbers::pi * n) * window;
    }
}

void BinauralOutput::process(const double* in, double* left, double* right, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The second copy lets the run starting at pos_ + 1 be read without wrapping; at pos_ =
        // 126 it covers 127 to 253.
        history_[pos_] = history_[pos_ + kTaps] = in[i];
        // The newest kTaps samples, oldest first: h[0] = x[t - kTaps + 1].
        const double* h = history_.data() + pos_ + 1;
        const double* centre = h + kDelay;  // x[t - kDelay]
        double q = 0.0;
        // Even taps are zero and odd ones antisymmetric, so 32 products do the work of 127.
        for (size_t j = 0; j < half_.size(); ++j) {
            const int32_t n = static_cast<int32_t>(2 * j + 1);
            // y[t] = sum c(n) x[t - kDelay - n], c(-n) = -c(n).
            q += half_[j] * (centre[-n] - centre[n]);
        }
        left[i] = *centre;
        right[i] = q;
        pos_ = (pos_ + 1) % kTaps;
    }
}

void BinauralOutput::reset() {
    history_.fill(0.0);
    pos_ = 0;
}

}  // namespace vortane
