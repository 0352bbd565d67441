// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/lms_noise_reduction.h"

#include <algorithm>
#include <cmath>

namespace vortane {

// Replaces the audio with the predictor's forecast, sample by sample, inside the fade helper's
// callbacks. The strength is clamped when stored and read again each time the callback runs, so a
// change needs no reset of the predictor.
void LmsNoiseReduction::set_strength(int32_t strength) {
    strength_.store(std::clamp(strength, kMinStrength, kMaxStrength), std::memory_order_relaxed);
}

double LmsNoiseReduction::step_size(int32_t strength) {
    // Every 1.5 steps of strength halve the result: 4 gives 0.04 * 2^-2 = 0.01.
    return 0.04 * std::exp2(-(std::clamp(strength, kMinStrength, kMaxStrength) - 1) / 1.5);
}

void LmsNoiseReduction::process(double* samples, int32_t count) {
    fade_.run(
        samples, count,
        [this](double* s, int32_t n) {
            const double mu = step_size(strength());
            const double leak = 1.0 - kLeakPerMu * mu;
            for (int32_t i = 0; i < n; ++i) s[i] = predictor_.step(s[i], mu, leak);
        },
        [this] { predictor_.clear(); });
}

void LmsNoiseReduction::reset() {
    predictor_.clear();
    fade_.settle();
}

}  // namespace vortane
