// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Automatic notch: removes steady carriers. A leaky NLMS predictor forecasts
// each sample from older ones; what it cannot predict (the error) is the
// output. A steady tone is predictable from 1.6 ms back, speech and noise much
// less, so the tone goes and the rest stays.
//
// Choices (10240 Hz):
// - 32 taps (3.1 ms of history): enough for several carriers at once (two
//   taps each) at a third of the cost of 64, which took more speech (1.1 dB
//   instead of 0.7 dB loss in our harmonic test signal).
// - Decorrelation delay 16 samples (1.6 ms): speech formants and SSB-wide
//   noise are mostly uncorrelated after that, so the predictor does not learn
//   them; with 8 samples the speech loss was 2.4 dB.
// - mu 0.01: a lone tone decays with a time constant of about 200 samples
//   (20 ms) and is 48 dB down after 0.5 s. Under speech the weights jitter
//   with it and the depth stays near 23 dB (carrier 7 dB below the speech) to
//   29 dB (equal power), whatever mu: a larger mu only takes more speech.
//   The notch it forms is a few hertz wide, so harmonics that glide pass.
// - Leak 0.002 per step of mu (weights * (1 - 0.002 mu) per sample): keeps
//   the weights bounded on band-limited input and forgets a carrier that
//   stops within seconds; it limits the depth to about 48 dB.
#include <cstdint>

#include "dsp/nlms_predictor.h"
#include "dsp/stage_fade.h"

namespace vortane {

class AutoNotch {
public:
    static constexpr int32_t kTaps = 32;
    static constexpr int32_t kDelay = 16;
    static constexpr double kMu = 0.01;
    static constexpr double kLeak = 1.0 - 0.002 * kMu;

    void set_enabled(bool on) { fade_.set_enabled(on); }
    bool enabled() const { return fade_.enabled(); }

    // Audio thread.
    bool active() const { return fade_.active(); }
    void process(double* samples, int32_t count);
    void reset();

private:
    NlmsPredictor<kTaps, kDelay> predictor_;
    StageFade fade_;
};

}  // namespace vortane
