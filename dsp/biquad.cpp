#include "dsp/biquad.h"

#include <algorithm>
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
    // Bilinear transform of the analogue peaking section, pre-warped at the
    // centre; the width is given in octaves between the half-gain points.
    const double nyquist = 0.5 * sample_rate;
    const double half = 0.5 * width_hz;
    const double f0 = std::clamp(centre_hz, half + 1.0, nyquist - half - 1.0);
    const double octaves = std::log2((f0 + half) / (f0 - half));
    const double w0 = 2.0 * std::numbers::pi * f0 / sample_rate;
    const double alpha = std::sin(w0) * std::sinh(0.5 * std::numbers::ln2 * octaves * w0 / std::sin(w0));
    const double a = std::pow(10.0, gain_db / 40.0);
    const double cw = std::cos(w0);
    const double a0 = 1.0 + alpha / a;
    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * a) / a0;
    c.b1 = -2.0 * cw / a0;
    c.b2 = (1.0 - alpha * a) / a0;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / a) / a0;
    return c;
}

}  // namespace vortane
