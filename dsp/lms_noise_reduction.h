// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Noise reduction "NR": an adaptive line enhancer. A leaky NLMS predictor
// forecasts each sample from the 64 before it; the forecast is the output.
// Tones (a CW signal, voiced speech harmonics) are predictable and pass, white
// noise is not and is left out. No delay is added: the output for a sample is
// computed from older samples only.
//
// The strength (1..10) sets the adaptation step: mu = 0.04 * 2^(-(strength-1)/1.5),
// from 0.04 at 1 (fast, follows keying and fading at once, about 12 dB better
// SNR on a steady tone in white noise) to 0.0006 at 10 (slow, about 15 dB,
// the limit 64 taps set). The default is 1: on keyed CW behind a band-pass a
// slower step starts every element several dB low, and an independent Morse
// decoder then copies worse than from the band-pass alone (measured in
// bench/noise_fighting: 27 % character errors at 0 dB SNR with strength 5,
// 2 % with strength 1, 3 % with the band-pass alone).
#include <atomic>
#include <cstdint>

#include "dsp/nlms_predictor.h"
#include "dsp/stage_fade.h"

namespace vortane {

class LmsNoiseReduction {
public:
    static constexpr int32_t kTaps = 64;
    static constexpr int32_t kMinStrength = 1;
    static constexpr int32_t kMaxStrength = 10;
    static constexpr int32_t kDefaultStrength = 1;

    // Any thread; clamped to kMinStrength .. kMaxStrength.
    void set_strength(int32_t strength);
    int32_t strength() const { return strength_.load(std::memory_order_relaxed); }

    void set_enabled(bool on) { fade_.set_enabled(on); }
    bool enabled() const { return fade_.enabled(); }

    // Audio thread.
    bool active() const { return fade_.active(); }
    void process(double* samples, int32_t count);
    void reset();

    static double step_size(int32_t strength);

private:
    static constexpr double kLeakPerMu = 0.05;

    NlmsPredictor<kTaps, 1> predictor_;
    std::atomic<int32_t> strength_{kDefaultStrength};
    StageFade fade_;
};

}  // namespace vortane
