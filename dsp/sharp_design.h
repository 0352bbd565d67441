// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Sharp" CW band-pass: a Kaiser-window design whose -6 dB points sit on
// the band's edges, with at least 60 dB of stop-band attenuation and a
// transition as wide as the band itself (at most 120 Hz), so the -60 dB width
// is about twice the -6 dB width for narrow bands and the band plus 120 Hz for
// wide ones. Narrow bands need long sets: 50 Hz takes 887 taps, 120 Hz and wider 371.
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

inline constexpr double kSharpAttenuationDb = 70.0;     // design target: 10 dB above the 60 dB asked for
inline constexpr double kSharpMaxTransitionHz = 120.0;  // wider bands keep this skirt and a shorter delay
inline constexpr int32_t kSharpMaxTaps = 1001;          // the narrowest bands: about 49 ms of delay

// The tap count for a band of the given width in Hz: odd, 3..kSharpMaxTaps.
int32_t sharp_tap_count(double width_hz);

// Designs the band-pass f1..f2 Hz into taps, setting its length.
void design_sharp_bandpass(Taps& taps, double f1, double f2);

}  // namespace vortane
