// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/group_delay.h"

#include <complex>
#include <numbers>

namespace vortane {

namespace {

bool symmetric(const double* taps, int32_t n) {
    for (int32_t i = 0; i < n / 2; ++i) {
        if (taps[i] != taps[n - 1 - i]) return false;
    }
    return true;
}

// Group delay of the polynomial sum c_k z^-k at angular frequency w.
double polynomial_group_delay(const double* c, int32_t n, double w) {
    if (symmetric(c, n)) return (n - 1) / 2.0;  // linear phase, also on its zeros
    std::complex<double> sum = 0.0;
    std::complex<double> weighted = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const std::complex<double> term = c[k] * std::polar(1.0, -w * k);
        sum += term;
        weighted += static_cast<double>(k) * term;
    }
    if (std::abs(sum) == 0.0) return 0.0;
    return (weighted / sum).real();
}

}  // namespace

// The set read oldest-first is the impulse response reversed in time, whose
// phase is negated about a delay of n - 1 samples.
double fir_group_delay(const double* taps, int32_t n, double hz, double rate) {
    if (n <= 0) return 0.0;
    return (n - 1) - polynomial_group_delay(taps, n, 2.0 * std::numbers::pi * hz / rate);
}

double biquad_group_delay(const BiquadCoefficients& c, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double b[] = {c.b0, c.b1, c.b2};
    const double a[] = {1.0, c.a1, c.a2};
    return polynomial_group_delay(b, 3, w) - polynomial_group_delay(a, 3, w);
}

}  // namespace vortane
