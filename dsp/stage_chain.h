// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise-fighting stages after the band-pass FIR, in signal order: manual
// notches, tracking notches ("auto notch"), NR2 (spectral), APF (peaking filter). Each is
// switched and set through its own accessor from the user-interface thread;
// process(), reset() and any_active() belong to the audio thread.
#include <cstdint>

#include "dsp/faded_stage.h"
#include "dsp/manual_notches.h"
#include "dsp/peaking_filter.h"
#include "dsp/spectral_noise_reduction.h"
#include "dsp/tracking_notches.h"

namespace vortane {

class StageChain {
public:
    explicit StageChain(int32_t sample_rate = 10240);

    ManualNotches& manual_notches() { return notches_; }
    FadedStage<TrackingNotches>& auto_notch() { return auto_notch_; }
    SpectralNoiseReduction& nr2() { return nr2_; }
    PeakingFilter& apf() { return apf_; }

    // True while any stage is on or still fading out. When false, process()
    // would leave the samples as they are and the caller may skip it.
    bool any_active() const;
    void process(double* samples, int32_t count);
    void reset();

private:
    ManualNotches notches_;
    FadedStage<TrackingNotches> auto_notch_;
    SpectralNoiseReduction nr2_;
    PeakingFilter apf_;
};

}  // namespace vortane
