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
constexpr double kFloor = 0.5;            // smallest signal level taken, in input units

}  // namespace

void MorseDetector::set_frequency(double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kInputRate;
    step_ = {std::cos(w), -std::sin(w)};
}

void MorseDetector::set_dot_seconds(double dot) {
    const auto want = static_cast<int32_t>(std::lround(kMatchedFraction * dot * kRate));
    const int32_t window = std::clamp(want, 4, kRing - 1);
    if (window == window_) return;
    window_ = window;
    since_resum_ = 1 << 30;  // resum at the next sample
}

bool MorseDetector::put(double x, bool& changed, Edge& edge) {
    acc_ += x * phasor_;
    phasor_ *= step_;
    if (++acc_count_ < kDecimation) return false;
    phasor_ /= std::abs(phasor_);  // keep the oscillator on the unit circle
    const std::complex<double> z = acc_ / static_cast<double>(kDecimation);
    acc_ = {0.0, 0.0};
    acc_count_ = 0;
    changed = false;
    envelope_sample(z, changed, edge);
    return true;
}

void MorseDetector::envelope_sample(std::complex<double> z, bool& changed, Edge& edge) {
    ring_pos_ = (ring_pos_ + 1) % kRing;
    ring_[static_cast<size_t>(ring_pos_)] = z;
    if (++since_resum_ >= 4096) {
        // Sum afresh now and then, and after a change of window, so rounding never builds up.
        window_sum_ = {0.0, 0.0};
        for (int32_t i = 0; i < window_; ++i) window_sum_ += ring_[static_cast<size_t>((ring_pos_ - i + kRing) % kRing)];
        since_resum_ = 0;
    } else {
        window_sum_ += z - ring_[static_cast<size_t>((ring_pos_ - window_ + kRing) % kRing)];
    }
    const double e = std::abs(window_sum_) / window_;

    if (warm_up_ < kWarmUp) {
        // Learn the noise before taking any mark: start from the first sample
        // and follow both ways, as the slow rise alone would take seconds.
        noise_ = warm_up_ == 0 ? e : noise_ + kWarmUpRate * (e - noise_);
        signal_ = std::max(signal_, noise_);
        ++warm_up_;
        ++run_;
        return;
    }
    ++run_;
    // Levels: the noise from the key-up time clear of a mark's tail, the
    // signal from the peaks of the marks, and an attack to any peak so that
    // the squelch can open before the first mark.
    if (!key_down_ && run_ > window_ + kSettle) noise_ += (e < noise_ ? kNoiseFall : kNoiseRise) * (e - noise_);
    if (key_down_) {
        mark_sum_ += e;
        ++mark_count_;
    }
    if (e > signal_) signal_ += kAttackRate * (e - signal_);
    // With the key up for long the signal has likely gone: its level sinks
    // faster, so the squelch closes before noise alone can key.
    if (!key_down_) signal_ += (run_ > kLongSpace ? kGoneRate : kDecayRate) * (noise_ - signal_);

    // Opens well above the noise; closes a little lower, so a weak signal
    // does not lose marks to the squelch flickering at its edge.
    open_ = signal_ > (open_ ? kSquelchClose : kSquelchOpen) * noise_ && signal_ > kFloor;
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
    if (want == key_down_) {
        pending_ = 0;
        return;
    }
    if (++pending_ < hold && open_) return;
    edge.mark_ended = key_down_;
    if (key_down_) {
        // The signal level: the mean level of the marks, a little above it
        // for the ramps at their ends; a peak would follow the noise on top.
        if (mark_count_ > 0) signal_ += kSignalRate * (kRampAllowance * mark_sum_ / mark_count_ - signal_);
        mark_sum_ = 0.0;
        mark_count_ = 0;
    }
    edge.length = run_ - pending_;
    changed = true;
    key_down_ = want;
    run_ = pending_;
    pending_ = 0;
}

}  // namespace vortane
