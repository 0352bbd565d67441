// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/skim_channel.h"

#include <cmath>
#include <numbers>

namespace vortane {

namespace {

// A Butterworth low-pass section (bilinear transform) of quality q.
BiquadCoefficients lowpass_section(double cutoff_hz, double q, double rate) {
    const double w = 2.0 * std::numbers::pi * cutoff_hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    BiquadCoefficients k;
    k.b0 = (1.0 - c) / 2.0 / a0;
    k.b1 = (1.0 - c) / a0;
    k.b2 = k.b0;
    k.a1 = -2.0 * c / a0;
    k.a2 = (1.0 - alpha) / a0;
    return k;
}

constexpr double kSmooth = 0.02;    // per sample: about 5 ms
// The key-down level: the mean of the power while it stands above half of
// that level (about 30 ms to follow), sinking slowly over seconds below it.
constexpr double kTopFollow = 0.003;
constexpr double kTopFall = 2e-5;

}  // namespace

SkimChannel::SkimChannel() {
    // The poles of a sixth-order Butterworth filter, as three sections.
    constexpr std::array<double, 3> kQ{0.5176380902, 0.7071067812, 1.9318516526};
    for (size_t i = 0; i < kQ.size(); ++i) lowpass_[i] = lowpass_section(kCutoffHz, kQ[i], kRate);
    const double wu = 2.0 * std::numbers::pi * kDecoderHz / kRate;
    up_step_ = {std::cos(wu), std::sin(wu)};
}

void SkimChannel::start(double pitch_hz) {
    decoder_.reset();
    re_ = {};
    im_ = {};
    down_ = {1.0, 0.0};
    up_ = {1.0, 0.0};
    smooth_ = 0.0;
    top_ = 0.0;
    set_pitch(pitch_hz);
}

void SkimChannel::set_pitch(double pitch_hz) {
    pitch_ = pitch_hz;
    const double w = 2.0 * std::numbers::pi * pitch_hz / kRate;
    down_step_ = {std::cos(w), -std::sin(w)};
}

void SkimChannel::process(const double* samples, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const std::complex<double> mixed = samples[k] * down_;
        down_ *= down_step_;
        double re = mixed.real();
        double im = mixed.imag();
        for (size_t s = 0; s < lowpass_.size(); ++s) {
            re = re_[s].step(lowpass_[s], re);
            im = im_[s].step(lowpass_[s], im);
        }
        const std::complex<double> narrow{re, im};
        const double power = std::norm(narrow);
        smooth_ += kSmooth * (power - smooth_);
        top_ += (smooth_ > 0.5 * top_ ? kTopFollow : kTopFall) * (smooth_ - top_);
        // Twice the real part: the tone comes out at its own amplitude.
        out_[static_cast<size_t>(k)] = 2.0 * (narrow * up_).real();
        up_ *= up_step_;
    }
    // Keep the oscillators on the unit circle.
    down_ /= std::abs(down_);
    up_ /= std::abs(up_);
    decoder_.process(out_.data(), count, kDecoderHz);
}

}  // namespace vortane
