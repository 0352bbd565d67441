// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/morse_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vortane {

namespace {

constexpr double kMatchedFraction = 0.6;  // of a dot: the averaging window
constexpr double kNoiseFall = 0.01;       // per envelope sample, while the key is up
constexpr double kNoiseRise = 0.002;      // slower up than down: a rising edge is not noise
constexpr int32_t kSettle = 16;           // envelope samples after the window for the filter's tail (25 ms)
constexpr double kSignalRate = 0.3;       // per mark, toward the mark's level
constexpr double kRampAllowance = 1.1;    // a mark's mean level against its plateau
constexpr double kAttackRate = 0.05;      // per envelope sample, when above the signal level
constexpr double kDecayRate = 1.0 / (4.0 * MorseDetector::kRate);  // signal level toward noise, key up
constexpr int32_t kWarmUp = MorseDetector::kRate / 5;  // envelope samples to learn the noise first
constexpr double kWarmUpRate = 0.05;
constexpr int32_t kLongSpace = 3 * MorseDetector::kRate / 2;  // 1.5 s: longer than any word gap from 5 WPM on
constexpr double kGoneRate = 1.0 / MorseDetector::kRate;       // the signal level's fall after it
constexpr double kThresholdFloor = 2.6;   // times the noise's mean level: noise passes it 0.5 % of the time
constexpr double kSideHz = 150.0;         // the reference beside the tone: inside a CW 400 pass band
constexpr double kSideFloor = 0.5;        // of the noise level on the tone: the least taken beside it
constexpr double kFloor = 0.5;            // smallest signal level taken, in input units

}  // namespace

void MorseDetector::set_frequency(double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kInputRate;
    step_ = {std::cos(w), -std::sin(w)};
    for (int32_t side = 0; side < 2; ++side) {
        const double ws = 2.0 * std::numbers::pi * (hz + (side == 0 ? -kSideHz : kSideHz)) / kInputRate;
        side_step_[static_cast<size_t>(side)] = {std::cos(ws), -std::sin(ws)};
    }
}

void MorseDetector::set_dot_seconds(double dot) {
    const auto want = static_cast<int32_t>(std::lround(kMatchedFraction * dot * kRate));
    const int32_t window = std::clamp(want, 4, kRing - 1);
    if (window == window_) return;
    window_ = window;
    since_resum_ = 1 << 30;  // resum at the next sample
}

bool MorseDetector::next(Read& read) {
    if (reads_count_ == 0) return false;
    read = reads_[static_cast<size_t>(reads_head_)];
    reads_head_ = (reads_head_ + 1) % static_cast<int32_t>(reads_.size());
    --reads_count_;
    return true;
}

bool MorseDetector::put(double x) {
    acc_ += x * phasor_;
    phasor_ *= step_;
    for (size_t side = 0; side < 2; ++side) {
        side_acc_[side] += x * side_phasor_[side];
        side_phasor_[side] *= side_step_[side];
    }
    if (++acc_count_ < kDecimation) return false;
    phasor_ /= std::abs(phasor_);  // keep the oscillator on the unit circle
    std::array<std::complex<double>, 2> sides{};
    for (size_t side = 0; side < 2; ++side) {
        side_phasor_[side] /= std::abs(side_phasor_[side]);
        sides[side] = side_acc_[side] / static_cast<double>(kDecimation);
        side_acc_[side] = {0.0, 0.0};
    }
    const std::complex<double> z = acc_ / static_cast<double>(kDecimation);
    acc_ = {0.0, 0.0};
    acc_count_ = 0;
    envelope_sample(z, sides);
    return true;
}

void MorseDetector::envelope_sample(std::complex<double> z, const std::array<std::complex<double>, 2>& sides) {
    ring_pos_ = (ring_pos_ + 1) % kRing;
    ring_[static_cast<size_t>(ring_pos_)] = z;
    side_ring_[static_cast<size_t>(ring_pos_)] = sides;
    // Beside the tone: a Hann window over the same span as the averaging
    // window, so a tone leaks there only a few hundredths of its level up to
    // 60 WPM (a plain average would leak a tenth) while noise rises alike.
    if (hann_length_ != window_) {
        hann_length_ = window_;
        double sum = 0.0;
        for (int32_t i = 0; i < window_; ++i) {
            hann_[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / window_);
            sum += hann_[static_cast<size_t>(i)];
        }
        for (int32_t i = 0; i < window_; ++i) hann_[static_cast<size_t>(i)] /= sum;
    }
    side_smooth_ = {};
    for (int32_t i = 0; i < window_; ++i) {
        const auto& at = side_ring_[static_cast<size_t>((ring_pos_ - i + kRing) % kRing)];
        side_smooth_[0] += hann_[static_cast<size_t>(i)] * at[0];
        side_smooth_[1] += hann_[static_cast<size_t>(i)] * at[1];
    }
    if (++since_resum_ >= 4096) {
        // Sum afresh now and then, and after a change of window, so rounding never builds up.
        window_sum_ = {0.0, 0.0};
        for (int32_t i = 0; i < window_; ++i) window_sum_ += ring_[static_cast<size_t>((ring_pos_ - i + kRing) % kRing)];
        since_resum_ = 0;
    } else {
        window_sum_ += z - ring_[static_cast<size_t>((ring_pos_ - window_ + kRing) % kRing)];
    }
    const double e = std::abs(window_sum_) / window_;
    // Beside the tone, against the level there with the key up; in white
    // noise that is about the noise level on the tone, and never taken below
    // half of it (with no noise there, a tone's own tails set the level on it).
    const double side_floor = std::max(kFloor, kSideFloor * noise_);
    const std::array<double, 2> side{std::abs(side_smooth_[0]) / std::max(side_noise_[0], side_floor),
                                     std::abs(side_smooth_[1]) / std::max(side_noise_[1], side_floor)};
    history_pos_ = (history_pos_ + 1) % kPreRoll;
    history_[static_cast<size_t>(history_pos_)] = e;
    side_history_[static_cast<size_t>(history_pos_)] = side;

    if (warm_up_ < kWarmUp) {
        // Learn the noise before taking any mark: start from the first sample
        // and follow both ways, as the slow rise alone would take seconds.
        noise_ = warm_up_ == 0 ? e : noise_ + kWarmUpRate * (e - noise_);
        for (size_t side = 0; side < 2; ++side) {
            const double se = std::abs(side_smooth_[side]);
            side_noise_[side] = warm_up_ == 0 ? se : side_noise_[side] + kWarmUpRate * (se - side_noise_[side]);
        }
        signal_ = std::max(signal_, noise_);
        ++warm_up_;
        ++run_;
        reads_[static_cast<size_t>((reads_head_ + reads_count_++) % static_cast<int32_t>(reads_.size()))] =
            Read{false, {}, false, run_};
        return;
    }
    // Levels: the noise from the key-up time clear of a mark's tail, the
    // signal from the peaks of the marks, and an attack to any peak so that
    // the squelch can open before the first mark.
    // (run_ + 1: this sample's run, read below.)
    if (!key_down_ && run_ + 1 > window_ + kSettle) {
        noise_ += (e < noise_ ? kNoiseFall : kNoiseRise) * (e - noise_);
        for (size_t side = 0; side < 2; ++side) {
            const double se = std::abs(side_smooth_[side]);
            side_noise_[side] += (se < side_noise_[side] ? kNoiseFall : kNoiseRise) * (se - side_noise_[side]);
        }
    }

    if (e > signal_) signal_ += kAttackRate * (e - signal_);
    // With the key up for long the signal has likely gone: its level sinks
    // faster, so the squelch closes before noise alone can key.
    if (!key_down_) signal_ += (run_ + 1 > kLongSpace ? kGoneRate : kDecayRate) * (noise_ - signal_);

    // Opens well above the noise; closes a little lower, so a weak signal
    // does not lose marks to the squelch flickering at its edge.
    const bool was_open = open_;
    open_ = signal_ > (open_ ? kSquelchClose : kSquelchOpen) * noise_ && signal_ > kFloor;
    if (open_ && !was_open && !key_down_) {
        // Just opened: read the key again over the pre-roll (the key-up run
        // so far, as far back as kept) with the levels now known.
        const int32_t back = std::min(run_, kPreRoll - 1);
        run_ -= back;
        pending_ = 0;
        for (int32_t i = back; i >= 1; --i) {
            const auto at = static_cast<size_t>((history_pos_ - i + kPreRoll) % kPreRoll);
            read_key(history_[at], side_history_[at]);
        }
    }
    read_key(e, side);
}

void MorseDetector::read_key(double e, const std::array<double, 2>& side) {
    ++run_;
    if (key_down_) {
        side_sum_[0] += side[0];
        side_sum_[1] += side[1];
        mark_sum_ += e;
        ++mark_count_;
    }
    bool changed = false;
    Edge edge{};
    // Halfway between the levels, with a little hysteresis, and never where
    // noise peaks often reach.
    const double span = signal_ - noise_;
    const double floor = kThresholdFloor * noise_;
    bool want = key_down_;
    if (!open_) {
        want = false;
    } else if (key_down_) {
        want = e > std::max(noise_ + 0.45 * span, floor);
    } else {
        want = e > std::max(noise_ + 0.55 * span, floor);
    }

    // A new state must hold for a fifth of the window before it is taken;
    // both edges are late by the same amount, so the lengths stay true.
    const int32_t hold = std::max<int32_t>(1, window_ / 5);
    const auto push = [&] {
        reads_[static_cast<size_t>((reads_head_ + reads_count_++) % static_cast<int32_t>(reads_.size()))] =
            Read{changed, edge, key_down_, run_};
    };
    if (want == key_down_) {
        pending_ = 0;
        push();
        return;
    }
    if (++pending_ < hold && open_) {
        push();
        return;
    }
    edge.mark_ended = key_down_;
    edge.contrast = 0.0;
    edge.off_rise = 0.0;
    if (key_down_ && mark_count_ > 0) {
        const double contrast = mark_sum_ / mark_count_ / std::max(noise_, kFloor);
        const double side = std::min(side_sum_[0], side_sum_[1]) / mark_count_;
        edge.contrast = contrast;
        edge.off_rise = side - 1.0;
    }
    if (key_down_) {
        // The signal level: the mean level of the marks, a little above it
        // for the ramps at their ends; a peak would follow the noise on top.
        if (mark_count_ > 0) signal_ += kSignalRate * (kRampAllowance * mark_sum_ / mark_count_ - signal_);
        mark_sum_ = 0.0;
        mark_count_ = 0;
    }
    side_sum_ = {};
    edge.length = run_ - pending_;
    changed = true;
    key_down_ = want;
    run_ = pending_;
    pending_ = 0;
    push();
}

}  // namespace vortane
