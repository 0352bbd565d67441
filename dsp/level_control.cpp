// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/level_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/stage_fade.h"

namespace vortane {

namespace {
double from_db(double db) { return std::pow(10.0, db / 20.0); }
}  // namespace

LevelControl::LevelControl(double sample_rate)
    : hang_length_(static_cast<int32_t>(kHangSeconds * sample_rate)),
      settle_length_(static_cast<int32_t>(kSettleSeconds * sample_rate)),
      detector_step_(1.0 - std::exp(-1.0 / (kDetectorSeconds * sample_rate))),
      follow_step_(1.0 - std::exp(-1.0 / (kFollowSeconds * sample_rate))),
      decay_(from_db(-kDecayDbPerSecond / sample_rate)),
      find_decay_(from_db(-kFindDbPerSecond / sample_rate)),
      hold_length_(std::clamp(static_cast<int32_t>(kHoldSeconds * sample_rate), kLookAhead + 1, kMaxHold)),
      voice_hold_length_(std::clamp(static_cast<int32_t>(kVoiceHoldSeconds * sample_rate), kLookAhead + 1, kMaxHold)),
      gain_release_(1.0 - std::exp(-1.0 / (kReleaseSeconds * sample_rate))),
      envelope_floor_(kAgcMean / from_db(kMaxGainDb)),
      envelope_top_(kAgcMean / from_db(kMinGainDb)),
      volume_step_(1.0 - std::exp(-1.0 / (0.01 * sample_rate))),
      floor_detector_step_(1.0 - std::exp(-1.0 / (kFloorDetectorSeconds * sample_rate))),
      wobble_detector_step_(1.0 - std::exp(-1.0 / (kWobbleDetectorSeconds * sample_rate))),
      floor_smooth_step_(1.0 - std::exp(-1.0 / (kFloorSmoothSeconds * sample_rate))),
      floor_block_length_(std::max(1, static_cast<int32_t>(kFloorWindowSeconds * sample_rate / kFloorBlocks))) {
    reset();
}

void LevelControl::set_volume_db(int32_t db) {
    volume_db_.store(std::clamp(db, kMinVolumeDb, kMaxVolumeDb), std::memory_order_relaxed);
}

double LevelControl::noise_cap_for(int32_t cw_width_hz) {
    if (cw_width_hz <= 0) return kNoiseCap;
    const double octaves = std::log2(kNoiseCapWidthHz / cw_width_hz);  // narrower than 400 Hz: above 0
    const double cap = kNoiseCap + (octaves > 0.0 ? octaves : 0.5 * octaves);
    return std::clamp(cap, kNoiseCap - 0.5, kNoiseCap + 3.0);
}

void LevelControl::process(double* samples, int32_t count) {
    const double mix_target = agc() ? 1.0 : 0.0;
    const double delayed_target = agc() || volume_db() != 0 ? 1.0 : 0.0;
    const int32_t cw_width = cw_width_hz_.load(std::memory_order_relaxed);
    const double noise_cap = noise_cap_for(cw_width);
    const int32_t hold_length = cw_width > 0 ? hold_length_ : voice_hold_length_;
    const double mix_step = 1.0 / StageFade::kFadeLength;
    const double volume_target = from_db(volume_db());
    for (int32_t i = 0; i < count; ++i) {
        const double x = samples[i];
        double asked = last_asked_;
        if (!(x == x)) {
            // NaN: silence in the line, the levels untouched, the gain as it was.
            samples[i] = 0.0;
        } else {
            const double a = std::abs(x);
            if (settled_ < settle_length_) {
                ++settled_;
                detector_ += (a - detector_) / settled_;
                floor_detector_ = detector_;
                wobble_detector_ = detector_;
                // Until it has settled the floor is the level itself (the
                // cautious side: a gain that rises once the floor is known does
                // not leave a decoder's threshold too high).
                floor_ = detector_;
            } else {
                detector_ += detector_step_ * (a - detector_);
                track_floor(a);
            }
            if (detector_ >= envelope_) {
                envelope_ = std::min(detector_, envelope_top_);
                hang_ = hang_length_;
                finding_ = false;
            } else if (detector_ < kSilence) {
                // Digital silence: nothing to regulate, the gain stays.
            } else if (finding_ && detector_ <= kPresence * envelope_) {
                // The first sound since the reset, weaker than unity gain
                // asks: the envelope comes down to it at a bounded rate, also
                // through its gaps, so the gain never rises far above it.
                envelope_ = std::max({envelope_ * find_decay_, detector_, envelope_floor_});
                hang_ = hang_length_;
            } else if (detector_ > kPresence * envelope_) {
                finding_ = false;
                envelope_ = std::max(envelope_ + follow_step_ * (detector_ - envelope_), envelope_floor_);
                hang_ = hang_length_;
            } else if (hang_ > 0) {
                --hang_;
            } else {
                envelope_ = std::max(envelope_ * decay_, envelope_floor_);
            }
            const double noisy = std::clamp((wobble_ - kSteadyWobble) / (kNoisyWobble - kSteadyWobble), 0.0, 1.0);
            const double level = std::max(envelope_, noisy * noise_cap * floor_);
            const double agc_gain = std::min(kAgcMean / level, kAgcPeakLimit / std::max(a, 1e-9));
            if (agc_mix_ < mix_target) agc_mix_ = std::min(agc_mix_ + mix_step, mix_target);
            if (agc_mix_ > mix_target) agc_mix_ = std::max(agc_mix_ - mix_step, mix_target);
            volume_ += volume_step_ * (volume_target - volume_);
            if (std::abs(volume_ - volume_target) < 1e-9) volume_ = volume_target;
            asked = (1.0 + agc_mix_ * (agc_gain - 1.0)) * volume_;
            if (a * asked > kCeiling) asked = kCeiling / a;
            samples[i] = x;
        }
        last_asked_ = asked;
        const double gain = smooth_gain(asked, hold_length);
        // After a reset the delayed share waits until the line holds real input.
        if (line_fill_ < kLookAhead) {
            ++line_fill_;
        } else if (delayed_mix_ < delayed_target) {
            delayed_mix_ = std::min(delayed_mix_ + mix_step, delayed_target);
        }
        if (delayed_mix_ > delayed_target) delayed_mix_ = std::max(delayed_mix_ - mix_step, delayed_target);
        const double now = samples[i];
        const double before = line_[line_pos_];
        line_[line_pos_] = now;
        line_pos_ = (line_pos_ + 1) % kLookAhead;
        const double y = gain * (delayed_mix_ == 1.0 ? before : now + delayed_mix_ * (before - now));
        // Clamped too: the division may round a peak a hair above the ceiling,
        // and while the look-ahead fades the undelayed share is not foreseen.
        samples[i] = std::clamp(y, -kCeiling, kCeiling);
    }
}

double LevelControl::smooth_gain(double asked, int32_t hold_length) {
    // The least asked for over the hold, which covers the look-ahead. After a
    // change of hold the ring's older entries still count once over.
    if (asked_pos_ >= hold_length) asked_pos_ = 0;
    asked_[asked_pos_] = asked;
    asked_pos_ = (asked_pos_ + 1) % hold_length;
    const double least = *std::min_element(asked_.begin(), asked_.begin() + hold_length);
    if (least <= held_) {
        held_ = least;
    } else {
        held_ += gain_release_ * (least - held_);
        if (least - held_ < 1e-4 * least) held_ = least;  // the last 0.001 dB at once, smoothed below
    }
    unity_run_ = held_ == 1.0 ? unity_run_ + 1 : 0;
    static_assert(kLookAhead + 1 <= kMaxHold);
    // Running means in cascade, summed afresh each time: a run of ones gives
    // exactly one.
    double g = held_;
    for (auto& stage : smooth_) {
        stage[smooth_pos_] = g;
        double sum = 0.0;
        for (double v : stage) sum += v;
        g = sum / kSmoothLength;
    }
    smooth_pos_ = (smooth_pos_ + 1) % kSmoothLength;
    return g;
}

void LevelControl::track_floor(double a) {
    floor_detector_ += floor_detector_step_ * (a - floor_detector_);
    wobble_detector_ += wobble_detector_step_ * (a - wobble_detector_);
    wobble_ += floor_smooth_step_ *
               (std::abs(detector_ - wobble_detector_) / std::max(wobble_detector_, 1e-12) - wobble_);
    block_min_ = std::min(block_min_, floor_detector_);
    if (++floor_fill_ == floor_block_length_) {
        floor_blocks_[floor_next_] = block_min_;
        floor_next_ = (floor_next_ + 1) % kFloorBlocks;
        floor_fill_ = 0;
        block_min_ = std::numeric_limits<double>::max();
        window_min_ = *std::min_element(floor_blocks_.begin(), floor_blocks_.end());
    }
    floor_ += floor_smooth_step_ * (std::min(window_min_, block_min_) - floor_);
}

bool LevelControl::at_rest() const {
    return agc_mix_ == 0.0 && volume_ == 1.0 && delayed_mix_ == 0.0 && unity_run_ > kLookAhead;
}

void LevelControl::reset() {
    // The envelope from unity gain (a louder first sound sets it at once, a
    // weaker one brings it down at kFindDbPerSecond);
    // AGC and volume move from no change to their settings.
    detector_ = 0.0;
    envelope_ = kAgcMean;
    finding_ = true;
    hang_ = 0;
    agc_mix_ = 0.0;
    settled_ = 0;
    volume_ = 1.0;
    last_asked_ = 1.0;
    line_.fill(0.0);
    line_pos_ = 0;
    line_fill_ = 0;
    delayed_mix_ = 0.0;
    asked_.fill(1.0);
    asked_pos_ = 0;
    held_ = 1.0;
    for (auto& stage : smooth_) stage.fill(1.0);
    smooth_pos_ = 0;
    unity_run_ = kLookAhead + 1;
    // The cap starts on (as for noise) and lets go within about a second of
    // a steady tone; starting off, it would turn the noise down after the
    // first second instead.
    floor_blocks_.fill(std::numeric_limits<double>::max());
    floor_next_ = 0;
    floor_fill_ = 0;
    block_min_ = std::numeric_limits<double>::max();
    window_min_ = std::numeric_limits<double>::max();
    floor_detector_ = 0.0;
    wobble_detector_ = 0.0;
    floor_ = 0.0;
    wobble_ = kNoisyWobble;
}

}  // namespace vortane
