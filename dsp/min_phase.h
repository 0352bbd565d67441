// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Minimum-phase coefficient sets: the same magnitude response as a
// linear-phase design, with its energy at the front, so a narrow-band signal
// comes through with a fraction of the delay. Computed by the homomorphic
// method (real cepstrum, folded onto positive quefrencies) on a long FFT.
// User-interface thread only: it plans FFTs and allocates.
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

// FFT length for a set of n taps: a power of two at least 64 n, so the
// cepstrum's aliasing stays far below the stop band.
int32_t minimum_phase_fft_length(int32_t n);

// Replaces taps (a linear-phase set of any length) with the minimum-phase set
// of the same length and magnitude response, in the order the streaming FIR
// applies it (the last tap on the newest sample), and marks it minimum-phase.
void make_minimum_phase(Taps& taps);

}  // namespace vortane
