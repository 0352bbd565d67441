// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second-order IIR section in direct form I (the state is past inputs and
// outputs, so coefficients can change between samples without a jump in the
// state) and the two designs the stages use.
#include <cstdint>

namespace vortane {

struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;  // denominator 1 + a1 z^-1 + a2 z^-2
};

struct BiquadState {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double step(const BiquadCoefficients& c, double x) {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Notch with a true zero at centre_hz and exactly width_hz between its -3 dB
// points (half the sum of an all-pass and a straight path).
BiquadCoefficients design_notch(double centre_hz, double width_hz, double sample_rate);

// Peaking boost: 1 + (K - 1) * resonator, K the gain at centre_hz, the
// resonator's -3 dB points width_hz apart (there the filter's gain is
// sqrt((K^2 + 1) / 2)). Unity gain far from the centre.
BiquadCoefficients design_peaking(double centre_hz, double width_hz, double gain_db, double sample_rate);

}  // namespace vortane
