// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How well a recording holds a sum of known tones: each tone is fitted by
// least squares (its sine and cosine parts) and taken out in turn, and what
// is left over is measured against the tones' level. A tone at the wrong
// frequency, level or with gaps shows as a level off 0 dB or a high residual.
#include <cstddef>
#include <vector>

namespace vortane::test {

struct ToneFit {
    std::vector<double> level_db;  // per tone, relative to amplitude
    double delay_frames = 0;       // of the first tone, from its phase (modulo its period)
    double residual_db = 0;        // what is left, relative to one tone's power
};

// The sum of tones of frequencies (Hz) at amplitude each, frames long, at
// rate samples per second: what fit_tones expects to find.
std::vector<float> tone_sum(const std::vector<double>& frequencies, double amplitude, double rate, size_t frames);

// Fits recording[from, to) with tones of frequencies (Hz) played from frame 0
// at amplitude each, at rate samples per second.
ToneFit fit_tones(const std::vector<float>& recording, size_t from, size_t to, const std::vector<double>& frequencies,
                  double amplitude, double rate);

}  // namespace vortane::test
