// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stages of the signal path, in signal order:
//   input:   noise blanker                      (before the band-pass FIR)
//   after:   manual notches, tracking notches ("auto notch"), NR2, APF
//   level:   AGC / volume / limiter             (last)
//   stereo:  binaural output                    (see BinauralOutput)
// Each slot holds one Stage and its StageFade: the chain switches, fades and
// resets every stage the same way. Switches and settings come from the
// user-interface thread at any time; process_input(), process(), reset() and
// the *_active() queries belong to the audio thread.
//
// Mode rule (acts_in, the one place it is written): the APF runs only in the
// CW modes (it peaks at the CW pitch); set_cw_mode() tells the chain which
// applies, once per block. The tracking
// notches run in every mode and keep clear of the CW pitch (their guard).
// The level slot runs while the AGC is on or the volume is not 0 dB.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/binaural_output.h"
#include "dsp/level_control.h"
#include "dsp/manual_notches.h"
#include "dsp/noise_blanker.h"
#include "dsp/peaking_filter.h"
#include "dsp/spectral_noise_reduction.h"
#include "dsp/stage.h"
#include "dsp/stage_fade.h"
#include "dsp/tracking_notches.h"

namespace vortane {

// The switches of the chain, in signal order.
enum class StageId : int32_t { nb, notch, auto_notch, nr2, apf, agc, binaural, count };
inline constexpr int32_t kStageIds = static_cast<int32_t>(StageId::count);

class StageChain {
public:
    explicit StageChain(int32_t sample_rate = 10240);
    StageChain(const StageChain&) = delete;
    StageChain& operator=(const StageChain&) = delete;

    // Any thread: the user's switch of one stage.
    void set_enabled(StageId id, bool on) { wanted_[index(id)].store(on, std::memory_order_relaxed); }
    bool enabled(StageId id) const { return wanted_[index(id)].load(std::memory_order_relaxed); }

    // The stages, for their settings (any thread).
    NoiseBlanker& blanker() { return blanker_.get(); }
    ManualNotches& manual_notches() { return notches_.get(); }
    TrackingNotches& auto_notch() { return auto_notch_.get(); }
    SpectralNoiseReduction& nr2() { return nr2_.get(); }
    PeakingFilter& apf() { return apf_.get(); }
    LevelControl& level() { return level_.get(); }
    BinauralOutput& binaural() { return binaural_; }

    // Whether a stage that is on acts in the CW modes (cw) or outside them.
    static constexpr bool acts_in(StageId id, bool cw) { return cw || id != StageId::apf; }

    // Audio thread, once per block before the calls below.
    void set_cw_mode(bool cw) { cw_ = cw; }

    // Audio thread. True while a stage of that part is on or still fading
    // out; when false, the matching call would change nothing and may be skipped.
    bool input_active() const;
    bool any_active() const;
    bool stereo_active() const;
    // Audio thread: whether the level stage ran in the last process() call.
    bool level_ran() const { return slots_[index(StageId::agc)].fade.enabled(); }

    // Audio thread: the input stage (before the band-pass), then the stages
    // after it, then the stereo output into left and right.
    void process_input(double* samples, int32_t count);
    void process(double* samples, int32_t count);
    void process_stereo(const double* samples, double* left, double* right, int32_t count);
    void reset();

    // Any thread: the samples by which the stages that are on (and run in
    // the mode at.cw) hold back a narrow-band signal at at.hz, for calls of
    // at.block samples. It may be a block late.
    double delay(const DelayPoint& at) const;

private:
    struct Slot {
        Stage* stage = nullptr;
        StageFade fade;
    };
    static constexpr int32_t index(StageId id) { return static_cast<int32_t>(id); }
    bool should_run(StageId id) const;
    void run(StageId id, double* samples, int32_t count);

    StageOf<NoiseBlanker> blanker_;
    StageOf<ManualNotches> notches_;
    StageOf<TrackingNotches> auto_notch_;
    StageOf<SpectralNoiseReduction> nr2_;
    StageOf<PeakingFilter> apf_;
    StageOf<LevelControl> level_;
    BinauralOutput binaural_;
    int32_t binaural_level_ = 0;

    std::array<std::atomic<bool>, kStageIds> wanted_{};
    std::array<Slot, kStageIds> slots_{};  // by StageId; binaural's is unused (stereo)
    bool cw_ = false;
};

}  // namespace vortane
