// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FIR coefficient design by the window method: a sampled sinc low-pass shaped
// by a Blackman, Hann or Hamming window; high-pass, band-stop and band-pass
// are built from low-passes by spectral inversion and addition. Frequencies
// are in hertz and normalised by the sample rate. Nothing is normalised after
// the design.
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

// The module's working array: every design is computed here, then copied out.
struct DesignScratch {
    double design_scratch[kFilterLength] = {};
};

// The instance the program uses (designs run on the user-interface thread only).
DesignScratch& design_scratch();

// Writes out[0..n-1] with a filter of the given FilterType and WindowType.
// f1 is the cutoff (low- and high-pass) or the lower edge, f2 the upper edge.
// An unknown type or window code, or n outside 2..200, leaves out untouched.
void design_filter(double* out, int32_t n, int32_t type, int32_t window, double f1, double f2,
                   DesignScratch& scratch = design_scratch());

// The building blocks, each writing n values (fc in cycles per sample). The
// windows and the sinc take any n >= 2, the designs n in 2..200; any other n
// leaves the output untouched.
void window_blackman(double* w, int32_t n);
void window_hann(double* w, int32_t n);
void window_hamming(double* w, int32_t n);
void sinc_kernel(double* h, int32_t n, double fc);
void design_lowpass(double* out, int32_t n, int32_t window, double fc);
void design_highpass(double* out, int32_t n, int32_t window, double fc);
void design_bandstop(double* out, int32_t n, int32_t window, double fc1, double fc2);
void design_bandpass(double* out, int32_t n, int32_t window, double fc1, double fc2);

}  // namespace vortane
