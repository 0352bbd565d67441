// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/biquad.h"

#include <cmath>
#include <numbers>

namespace vortane {

BiquadCoefficients design_notch(double centre_hz, double width_hz, double sample_rate) {
    const double t = std::tan(std::numbers::pi * width_hz / sample_rate);
    const double k2 = (1.0 - t) / (1.0 + t);
    const double k1 = -std::cos(2.0 * std::numbers::pi * centre_hz / sample_rate);
    BiquadCoefficients c;
    c.b0 = 0.5 * (1.0 + k2);
    c.b1 = k1 * (1.0 + k2);
    c.b2 = c.b0;
    c.a1 = c.b1;
    c.a2 = k2;
    return c;
}

BiquadCoefficients design_peaking(double centre_hz, double width_hz, double gain_db, double sample_rate) {
    // H = 1 + (K - 1) * (1 - A) / 2 with the same all-pass A as the notch:
    // (1 - A) / 2 is a resonator of gain 1 at the centre.
    const double t = std::tan(std::numbers::pi * width_hz / sample_rate);
    const double k2 = (1.0 - t) / (1.0 + t);
    const double k1 = -std::cos(2.0 * std::numbers::pi * centre_hz / sample_rate);
    const double h = 0.5 * (std::pow(10.0, gain_db / 20.0) - 1.0);
    BiquadCoefficients c;
    c.b0 = 1.0 + h * (1.0 - k2);
    c.b1 = k1 * (1.0 + k2);
    c.b2 = k2 - h * (1.0 - k2);
    c.a1 = c.b1;
    c.a2 = k2;
    return c;
}

}  // namespace vortane
