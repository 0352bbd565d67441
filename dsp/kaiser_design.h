// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FIR band-pass design by the window method with a Kaiser window, whose shape
// parameter trades stop-band attenuation against transition width, and whose
// length follows from both (Kaiser's empirical formulas). Frequencies in hertz
// at kSampleRate. Used for sets longer than the 200-tap window-method designs.
#include <cstdint>

namespace vortane {

// Kaiser's beta for a stop-band attenuation in dB (0 below 21 dB).
double kaiser_beta(double attenuation_db);

// Taps needed for the attenuation with the given transition width (Hz, from
// pass band to stop band), rounded up to an odd count so the set has a centre
// tap and a whole-sample delay.
int32_t kaiser_tap_count(double attenuation_db, double transition_hz);

// w[0..n-1]: the symmetric Kaiser window (n >= 1).
void window_kaiser(double* w, int32_t n, double beta);

// out[0..n-1]: the ideal band-pass f1..f2 (a low-pass at f2 minus one at f1,
// centred on index (n - 1) / 2) shaped by a Kaiser window (n >= 1).
void design_kaiser_bandpass(double* out, int32_t n, double beta, double f1, double f2);

}  // namespace vortane
