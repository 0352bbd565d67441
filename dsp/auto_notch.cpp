// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/auto_notch.h"

namespace vortane {

// Replaces each sample in place by its difference from the predictor's output, with fade_ given
// both this work and the clearing of the predictor.
void AutoNotch::process(double* samples, int32_t count) {
    fade_.run(
        samples, count,
        [this](double* s, int32_t n) {
            for (int32_t i = 0; i < n; ++i) s[i] -= predictor_.step(s[i], kMu, kLeak);
        },
        [this] { predictor_.clear(); });
}

void AutoNotch::reset() {
    predictor_.clear();
    fade_.settle();
}

}  // namespace vortane
