// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/tone_tracker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace vortane {

namespace {

constexpr double kToneOverNoise = 15.85;  // 12 dB, power in a point over the band's mean
constexpr double kSteadyHz = 4.0;         // a tone moves less than this between analyses
constexpr double kOwnRetuneHz = 3.0;      // a pitch this near the followed tone is the tracker's own
constexpr int32_t kMissesToRelease = 30;  // analyses without the tone (3 s) before the lock is let go
constexpr double kDriftSmoothing = 0.15;  // per analysis, for the rate of drift
constexpr double kDynamicRange = 1e-6;    // 60 dB: below the loudest point nothing counts as a tone
// A peak 10 dB under a point within 40 Hz of it is that tone's sidelobe or
// keying sideband (a dot train's third harmonic stands 13.5 dB down), not a tone.
constexpr double kSidelobeRatio = 10.0;
constexpr int32_t kSidelobePoints = 16;

}  // namespace

ToneTracker::ToneTracker() {
    for (int32_t n = 0; n < kWindow; ++n) {
        window_[static_cast<size_t>(n)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow);
    }
}

void ToneTracker::reset() {
    ring_.fill(0.0);
    write_ = 0;
    filled_ = 0;
    since_analysis_ = 0;
    restart_search(last_pitch_);
}

void ToneTracker::restart_search(int32_t pitch) {
    have_candidate_ = false;
    following_ = false;
    measured_ = false;
    drift_ = 0.0;
    misses_ = 0;
    search_pitch_ = pitch;
    publish(false, estimate().hz);
}

void ToneTracker::publish(bool trusted, double hz) {
    const uint64_t pitch_bits = static_cast<uint64_t>(static_cast<uint16_t>(std::clamp(search_pitch_, 0, 65535)));
    const uint64_t word = (trusted ? uint64_t{1} << 48 : 0) | pitch_bits << 32 |
                          std::bit_cast<uint32_t>(static_cast<float>(hz));
    published_.store(word, std::memory_order_release);
}

ToneEstimate ToneTracker::estimate() const {
    const uint64_t word = published_.load(std::memory_order_acquire);
    ToneEstimate e;
    e.trusted = ((word >> 48) & 1u) != 0;
    e.search_pitch = static_cast<int32_t>((word >> 32) & 0xffffu);
    e.hz = std::bit_cast<float>(static_cast<uint32_t>(word & 0xffffffffu));
    return e;
}

void ToneTracker::process(const int32_t* samples, int32_t count, int32_t pitch) {
    // A pitch moved by hand (not onto the followed tone) starts the search afresh around it.
    if (pitch != last_pitch_) {
        if (!following_ || std::abs(pitch - followed_) > kOwnRetuneHz) restart_search(pitch);
        last_pitch_ = pitch;
    }
    for (int32_t k = 0; k < count; ++k) {
        ring_[static_cast<size_t>(write_)] = samples[k];
        write_ = (write_ + 1) % kWindow;
        if (filled_ < kWindow) ++filled_;
        if (++since_analysis_ >= kHop && filled_ == kWindow) {
            since_analysis_ = 0;
            analyse(pitch);
        }
    }
}

void ToneTracker::analyse(int32_t pitch) {
    for (int32_t n = 0; n < kWindow; ++n) {
        frame_[static_cast<size_t>(n)] =
            ring_[static_cast<size_t>((write_ + n) % kWindow)] * window_[static_cast<size_t>(n)];
    }
    const double lowest = pitch - kSide * kStep;
    for (int32_t i = 0; i < kPoints; ++i) {
        const double f = lowest + i * kStep;
        const double w = 2.0 * std::numbers::pi * f / kRate;
        const std::complex<double> step(std::cos(w), -std::sin(w));
        std::complex<double> phasor(1.0, 0.0);
        std::complex<double> sum(0.0, 0.0);
        for (int32_t n = 0; n < kWindow; ++n) {
            sum += frame_[static_cast<size_t>(n)] * phasor;
            phasor *= step;
        }
        const double p = std::norm(sum);
        power_[static_cast<size_t>(i)] = p;
    }
    // The noise level: the median power of the points, which a few tones cannot move.
    std::copy(power_.begin(), power_.end(), sorted_.begin());
    auto mid = sorted_.begin() + kPoints / 2;
    std::nth_element(sorted_.begin(), mid, sorted_.end());
    const double noise = *mid / std::numbers::ln2;
    const double loudest = *std::max_element(power_.begin(), power_.end());
    const double threshold = std::max({kToneOverNoise * noise, kDynamicRange * loudest, 1e-9});

    // The peak nearest the tone followed (and near it only), or the pitch.
    const double reference = following_ ? followed_ : static_cast<double>(pitch);
    int32_t best = -1;
    double best_distance = 0.0;
    for (int32_t i = 1; i + 1 < kPoints; ++i) {
        const double p = power_[static_cast<size_t>(i)];
        if (p <= threshold || p < power_[static_cast<size_t>(i - 1)] || p <= power_[static_cast<size_t>(i + 1)]) {
            continue;
        }
        const double f = lowest + i * kStep;
        if (std::abs(f - pitch) > kRange) continue;
        if (following_ && std::abs(f - followed_) > kHoldHz) continue;
        bool sidelobe = false;
        for (int32_t j = std::max(0, i - kSidelobePoints); j <= std::min(kPoints - 1, i + kSidelobePoints); ++j) {
            sidelobe = sidelobe || power_[static_cast<size_t>(j)] > kSidelobeRatio * p;
        }
        if (sidelobe) continue;
        const double d = std::abs(f - reference);
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    if (best < 0) {
        have_candidate_ = false;
        measured_ = false;  // the drift is measured between neighbouring analyses only
        if (following_ && ++misses_ >= kMissesToRelease) restart_search(pitch);
        return;
    }
    const double a = std::log(power_[static_cast<size_t>(best - 1)]);
    const double b = std::log(power_[static_cast<size_t>(best)]);
    const double c = std::log(power_[static_cast<size_t>(best + 1)]);
    const double curve = a - 2.0 * b + c;
    const double delta = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    const double f = std::clamp(lowest + (best + delta) * kStep, pitch - kRange, pitch + kRange);

    const bool steady = have_candidate_ && std::abs(f - candidate_) < kSteadyHz;
    have_candidate_ = true;
    candidate_ = f;
    if (!steady) {
        measured_ = false;
        return;
    }
    // A drifting tone: the analysis describes the middle of its window, 0.1 s
    // ago; the smoothed rate of change carries the estimate to now.
    constexpr double kHopSeconds = static_cast<double>(kHop) / kRate;
    constexpr double kWindowMiddle = static_cast<double>(kWindow) / 2.0 / kRate;
    const double rate = following_ && measured_ ? (f - measured_hz_) / kHopSeconds : 0.0;
    drift_ = following_ && measured_ ? drift_ + kDriftSmoothing * (rate - drift_) : drift_;
    measured_ = true;
    measured_hz_ = f;
    const double now = std::clamp(f + drift_ * kWindowMiddle, pitch - kRange, pitch + kRange);
    following_ = true;
    followed_ = now;
    misses_ = 0;
    publish(true, now);
    serial_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace vortane
