// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/kaiser_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/filter_taps.h"

namespace vortane {

namespace {

constexpr double kPi = std::numbers::pi;

// The modified Bessel function of the first kind, order 0.
double bessel_i0(double x) { return std::cyl_bessel_i(0.0, x); }

}  // namespace

double kaiser_beta(double attenuation_db) {
    const double a = attenuation_db;
    // For example, 60 dB gives 0.1102 * 51.3, about 5.65.
    if (a > 50.0) return 0.1102 * (a - 8.7);
    if (a >= 21.0) return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

int32_t kaiser_tap_count(double attenuation_db, double transition_hz) {
    const double width = 2.0 * kPi * transition_hz / kSampleRate;  // radians per sample
    // 60 dB over a width of 0.1 gives 52.05 / 0.2285, rounded up to order 228, hence 229 taps. The
    // width is a divisor, so transition_hz must be above zero.
    const auto order = static_cast<int32_t>(std::ceil((attenuation_db - 7.95) / (2.285 * width)));
    const int32_t n = order + 1;
    return n % 2 == 1 ? n : n + 1;
}

void window_kaiser(double* w, int32_t n, double beta) {
    // A single tap makes c zero, and r below would be 0 / 0.
    if (n == 1) {
        w[0] = 1.0;
        return;
    }
    const double c = (n - 1) * 0.5;
    const double scale = 1.0 / bessel_i0(beta);
    for (int32_t i = 0; i < n; ++i) {
        // r runs from -1 to 1, so the end values are 1 / I0(beta) and the centre of an odd window
        // is 1.
        const double r = (i - c) / c;
        w[i] = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) * scale;
    }
}

void design_kaiser_bandpass(double* out, int32_t n, double beta, double f1, double f2) {
    const double fc1 = f1 / kSampleRate;
    const double fc2 = f2 / kSampleRate;
    const double c = (n - 1) * 0.5;
    // out holds the window first and is then multiplied in place, which needs no second buffer.
    window_kaiser(out, n, beta);
    for (int32_t i = 0; i < n; ++i) {
        const double d = i - c;
        // d is zero only at the centre of an odd set, where the quotient would be 0 / 0; its limit
        // is used instead.
        const double ideal = d == 0.0 ? 2.0 * (fc2 - fc1)
                                      : (std::sin(2.0 * kPi * fc2 * d) - std::sin(2.0 * kPi * fc1 * d)) / (kPi * d);
        out[i] = out[i] * ideal;
    }
}

}  // namespace vortane
