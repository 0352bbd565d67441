// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/stage_chain.h"

namespace vortane {

StageChain::StageChain(int32_t sample_rate)
    : notches_(sample_rate), auto_notch_(sample_rate), nr2_(sample_rate), apf_(sample_rate) {}

bool StageChain::any_active() const {
    return notches_.active() || auto_notch_.active() || nr2_.active() || apf_.active();
}

void StageChain::process(double* samples, int32_t count) {
    notches_.process(samples, count);
    auto_notch_.process(samples, count);
    nr2_.process(samples, count);
    apf_.process(samples, count);
}

void StageChain::reset() {
    notches_.reset();
    auto_notch_.reset();
    nr2_.reset();
    apf_.reset();
}

}  // namespace vortane
