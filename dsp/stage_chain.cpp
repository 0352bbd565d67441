// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/stage_chain.h"

#include <algorithm>

namespace vortane {

namespace {

// Classes that still switch and fade themselves: kept switched on, settled,
// so the chain's slot is their only switch.
template <typename T>
void always_on(T& stage) {
    stage.set_enabled(true);
    // The reset has to follow the switch: it settles the inner fade at the switch's position, so
    // the level goes straight to 64 of 64. The other way round it would settle at 0, and the
    // stage's own fade-in would run on top of the slot's.
    stage.reset();
}

}  // namespace

StageChain::StageChain(int32_t sample_rate)
    : notches_(sample_rate), auto_notch_(sample_rate), nr2_(sample_rate), apf_(sample_rate), level_(sample_rate) {
    always_on(nr2_.get());
    // The slots point at members of this same object, which is why the chain cannot be copied. The
    // binaural slot keeps its null pointer, and loops over all slots must skip it.
    slots_[index(StageId::nb)].stage = &blanker_;
    slots_[index(StageId::notch)].stage = &notches_;
    slots_[index(StageId::auto_notch)].stage = &auto_notch_;
    slots_[index(StageId::nr2)].stage = &nr2_;
    slots_[index(StageId::apf)].stage = &apf_;
    slots_[index(StageId::agc)].stage = &level_;
}

bool StageChain::should_run(StageId id) const {
    // A volume other than 0 dB needs the level stage even with the AGC off, in any mode.
    if (id == StageId::agc) return enabled(StageId::agc) || level_.get().volume_db() != 0;
    return enabled(id) && acts_in(id, cw_);
}

void StageChain::run(StageId id, double* samples, int32_t count) {
    Slot& slot = slots_[index(id)];
    const bool on = should_run(id);
    if (id == StageId::agc) {
        // The level stage fades itself (see LevelControl) and runs until at rest.
        LevelControl& level = level_.get();
        level.set_agc(enabled(StageId::agc));
        const bool was_running = slot.fade.enabled();
        // Once unwanted, the stage still processes blocks until it reports being at rest. The
        // slot's fade never mixes here; its switch only remembers whether the stage was running.
        if (!on && (!was_running || level.at_rest())) {
            slot.fade.set_enabled(false);
            return;
        }
        if (!was_running) level.reset();
        slot.fade.set_enabled(true);
        level.process(samples, count);
        return;
    }
    // The fade follows the user's switch and the mode together, so leaving CW fades the APF out
    // just as switching it off does.
    slot.fade.set_enabled(on);
    Stage& stage = *slot.stage;
    slot.fade.run(
        samples, count, [&stage](double* s, int32_t n) { stage.process(s, n); }, [&stage] { stage.reset(); });
}

bool StageChain::input_active() const {
    const Slot& slot = slots_[index(StageId::nb)];
    // The slot's fade learns of a switch only in run(), so should_run() catches a stage turned on
    // since then, and the fade catches one still dying away.
    return slot.fade.active() || should_run(StageId::nb);
}

bool StageChain::any_active() const {
    for (int32_t i = index(StageId::notch); i <= index(StageId::agc); ++i) {
        const auto id = static_cast<StageId>(i);
        const Slot& slot = slots_[i];
        if (should_run(id)) return true;
        if (id == StageId::agc ? slot.fade.enabled() && !level_.get().at_rest() : slot.fade.active()) return true;
    }
    return false;
}

void StageChain::process_input(double* samples, int32_t count) { run(StageId::nb, samples, count); }

void StageChain::process(double* samples, int32_t count) {
    for (int32_t i = index(StageId::notch); i <= index(StageId::agc); ++i) run(static_cast<StageId>(i), samples, count);
}

void StageChain::process_stereo(const double* samples, double* left, double* right, int32_t count) {
    // Crossfade between the same signal on both sides and the binaural pair.
    // The pair is delayed, so the fade passes through a short comb; a stage
    // that starts from off starts from a cleared delay line.
    const bool on = enabled(StageId::binaural);
    if (binaural_level_ == 0) {
        if (!on) {
            std::copy(samples, samples + count, left);
            std::copy(samples, samples + count, right);
            return;
        }
        binaural_.reset();
    }
    // The input is read again below for the mix, so left and right must not overlap it.
    binaural_.process(samples, left, right, count);
    const int32_t step = on ? 1 : -1;
    for (int32_t i = 0; i < count; ++i) {
        // One step per sample: switched off from 64, a block of 128 fades over its first 64
        // samples, and the clamp at 0 leaves the rest equal to the input.
        binaural_level_ = std::clamp(binaural_level_ + step, 0, StageFade::kFadeLength);
        if (binaural_level_ == StageFade::kFadeLength) continue;
        const double g = static_cast<double>(binaural_level_) / StageFade::kFadeLength;
        left[i] = samples[i] + g * (left[i] - samples[i]);
        right[i] = samples[i] + g * (right[i] - samples[i]);
    }
}

bool StageChain::stereo_active() const { return binaural_level_ > 0 || enabled(StageId::binaural); }

void StageChain::reset() {
    for (int32_t i = 0; i < kStageIds; ++i) {
        Slot& slot = slots_[i];
        if (slot.stage == nullptr) continue;
        slot.stage->reset();
        slot.fade.settle();
    }
    binaural_.reset();
    binaural_level_ = enabled(StageId::binaural) ? StageFade::kFadeLength : 0;
}

double StageChain::delay(const DelayPoint& at) const {
    double total = 0.0;
    for (int32_t i = 0; i < kStageIds; ++i) {
        const Slot& slot = slots_[i];
        if (slot.stage == nullptr) continue;
        // The level stage runs for the volume too (its fading tail is not counted).
        const bool on = i == index(StageId::agc) ? should_run(StageId::agc)
                                                 : enabled(static_cast<StageId>(i)) && acts_in(static_cast<StageId>(i), at.cw);
        // With only NR2 on and 128-sample frames, blocks of 1024 give 128 samples in total, and
        // blocks of 100 give 128 + 127 = 255.
        if (on) total += slot.stage->delay(at);
    }
    if (enabled(StageId::binaural)) total += binaural_.delay(at);
    return total;
}

}  // namespace vortane
