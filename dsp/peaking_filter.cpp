// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/peaking_filter.h"

#include <algorithm>
#include <cmath>

#include "dsp/group_delay.h"

namespace vortane {

PeakingFilter::PeakingFilter(double sample_rate) : sample_rate_(sample_rate) { update_design(); }

void PeakingFilter::set_centre(int32_t hz) {
    const int32_t top = static_cast<int32_t>(sample_rate_ / 2) - 200;
    centre_hz_.store(std::clamp(hz, 100, top), std::memory_order_relaxed);
}

void PeakingFilter::set_gain_db(double db) {
    gain_db_.store(std::clamp(db, kMinGainDb, kMaxGainDb), std::memory_order_relaxed);
}

void PeakingFilter::set_width_hz(double hz) {
    width_hz_.store(std::clamp(hz, kMinWidthHz, kMaxWidthHz), std::memory_order_relaxed);
}

BiquadCoefficients PeakingFilter::design(int32_t centre, double gain, double width) const {
    // The boost is wider than the resonator that makes it: 3 dB below the peak
    // it spans the resonator's width times K / sqrt(K^2 - 2) (K the linear
    // gain, above sqrt 2 for every gain taken), so the resonator is made that
    // much narrower and the width set is the width heard.
    const double k = std::pow(10.0, gain / 20.0);
    const double resonator = width * std::sqrt(k * k - 2.0) / k;
    return design_peaking(centre, resonator, gain, sample_rate_);
}

void PeakingFilter::update_design() {
    const int32_t centre = this->centre();
    const double gain = gain_db();
    const double width = width_hz();
    if (centre == design_centre_ && gain == design_gain_ && width == design_width_) return;
    coefficients_ = design(centre, gain, width);
    design_centre_ = centre;
    design_gain_ = gain;
    design_width_ = width;
}

void PeakingFilter::process(double* samples, int32_t count) {
    update_design();
    for (int32_t i = 0; i < count; ++i) samples[i] = state_.step(coefficients_, samples[i]);
}

void PeakingFilter::reset() { state_ = BiquadState{}; }

double PeakingFilter::delay(const DelayPoint& at) const {
    return biquad_group_delay(design(centre(), gain_db(), width_hz()), at.hz, sample_rate_);
}

}  // namespace vortane
