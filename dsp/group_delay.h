// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Group delay (the delay of a narrow-band signal's envelope) of the filters the
// path uses, in samples at one frequency: -d(phase)/d(omega), computed exactly
// from the coefficients as Re(sum k c_k z^-k / sum c_k z^-k) on the unit circle.
#include <cstdint>

#include "dsp/biquad.h"

namespace vortane {

// An FIR set taps[0..n-1] at hz (sample rate rate), in the order the streaming
// FIR applies it: tap n - 1 on the newest sample, tap 0 on the oldest. A
// symmetric set (linear phase) gives exactly (n - 1) / 2, also where its
// response is nought.
double fir_group_delay(const double* taps, int32_t n, double hz, double rate);

// One biquad section.
double biquad_group_delay(const BiquadCoefficients& c, double hz, double rate);

}  // namespace vortane
