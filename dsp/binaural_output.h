// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Binaural CW: the left ear gets the signal delayed, the right ear the same
// signal through a Hilbert transformer with the same delay, so the right ear
// lags by 90 degrees at every pitch. A fixed phase is a different time
// difference between the ears at each pitch (a quarter period), so tones at
// different pitches seem to come from different places, and the wanted signal
// stands apart from the noise around it.
//
// The transformer is a linear-phase FIR of kTaps taps (2 / (pi n) at odd n,
// Kaiser window): the phase difference is exactly 90 degrees, and the
// magnitude stays within 0.05 dB of 1 from 300 to 3000 Hz at 10240 Hz
// (bench/measure/binaural_phase).
// Both channels are delayed by kDelay samples (6.2 ms).
#include <array>
#include <cstdint>

#include "dsp/stage.h"

namespace vortane {

class BinauralOutput {
public:
    static constexpr int32_t kTaps = 127;
    static constexpr int32_t kDelay = (kTaps - 1) / 2;

    BinauralOutput();

    // Audio thread: in[0..count-1] to left and right (may not alias in).
    void process(const double* in, double* left, double* right, int32_t count);
    void reset();
    int32_t delay() const { return kDelay; }
    double delay(const DelayPoint&) const { return kDelay; }

private:
    std::array<double, (kDelay + 1) / 2> half_{};
    // History stored twice over, so the newest kTaps samples are one run.
    std::array<double, 2 * kTaps> history_{};
    int32_t pos_ = 0;
};

}  // namespace vortane
