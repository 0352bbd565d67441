// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/sharp_design.h"

#include <algorithm>
#include <cmath>

#include "dsp/kaiser_design.h"

namespace vortane {

int32_t sharp_tap_count(double width_hz) {
    // A band narrower than the shortest transition the longest set allows
    // gets the longest set; its -6 dB width then stays near 21 Hz.
    // (At 1 Hz the formula asks for some 44000 taps: far above the cap, and
    // far from overflowing.)
    const double transition = std::clamp(std::abs(width_hz), 1.0, kSharpMaxTransitionHz);
    return std::clamp(kaiser_tap_count(kSharpAttenuationDb, transition), 3, kSharpMaxTaps);
}

void design_sharp_bandpass(Taps& taps, double f1, double f2) {
    const int32_t n = sharp_tap_count(f2 - f1);
    taps.assign_zero(n);
    design_kaiser_bandpass(taps.data(), n, kaiser_beta(kSharpAttenuationDb), f1, f2);
}

}  // namespace vortane
