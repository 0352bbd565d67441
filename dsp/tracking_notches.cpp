// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/tracking_notches.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "dsp/group_delay.h"

namespace vortane {

namespace {

constexpr double kPi = std::numbers::pi;
// Least peak worth a notch: a tone of amplitude 1 (16-bit units) through the
// Hann window gives a bin of magnitude 256.
constexpr double kLeastPower = 256.0 * 256.0;
// Neighbours for the stand-out test: 4..12 bins away on each side, clear of
// the window's main lobe (2 bins) and of its first side lobe.
constexpr int32_t kNearBin = 4;
constexpr int32_t kFarBin = 12;
// A peak continues a track when it lies within this distance of where the
// track was expected.
constexpr double kMatchHz = 4.0;
// Track smoothing (an alpha-beta filter on frequency and drift).
constexpr double kAlpha = 0.5;
constexpr double kBeta = 0.1;
constexpr double kMaxRate = 150.0;  // Hz per second
// Largest deviation from the track's line that still counts as steady.
constexpr double kSteadyHz = 1.0;
// The analysis frequency refers to the middle of two frames: 512 + 128
// samples before the newest sample.
constexpr double kAnalysisLag = TrackingNotches::kFftLength / 2 + TrackingNotches::kHop / 2;

double wrap_phase(double p) { return p - 2.0 * kPi * std::nearbyint(p / (2.0 * kPi)); }

}  // namespace

TrackingNotches::TrackingNotches(double sample_rate) : sample_rate_(sample_rate) {
    fft_in_ = static_cast<double*>(fftw_malloc(sizeof(double) * kFftLength));
    fft_out_ = fftw_malloc(sizeof(fftw_complex) * kBins);
    if (fft_in_ == nullptr || fft_out_ == nullptr) {
        fftw_free(fft_in_);
        fftw_free(fft_out_);
        throw std::bad_alloc();
    }
    // Plans are made here, on the thread that builds the chain, never on the
    // audio thread (FFTW's planner is not thread-safe and allocates).
    plan_ = fftw_plan_dft_r2c_1d(kFftLength, fft_in_, static_cast<fftw_complex*>(fft_out_), FFTW_ESTIMATE);
    if (plan_ == nullptr) {
        fftw_free(fft_in_);
        fftw_free(fft_out_);
        throw std::bad_alloc();
    }
    for (int32_t i = 0; i < kFftLength; ++i) window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftLength);
}

TrackingNotches::~TrackingNotches() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(fft_in_);
    fftw_free(fft_out_);
}

bool TrackingNotches::guarded(double hz) const {
    const int32_t pitch = guard_hz_.load(std::memory_order_relaxed);
    return pitch > 0 && std::abs(hz - pitch) < kGuardHz;
}

void TrackingNotches::analyse() {
    for (int32_t i = 0; i < kFftLength; ++i) {
        fft_in_[i] = window_[i] * history_[(history_pos_ + i) % kFftLength];
    }
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(fft_out_);
    last_phase_ = phase_;
    for (int32_t k = 0; k < kBins; ++k) {
        power_[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        phase_[k] = std::atan2(out[k][1], out[k][0]);
    }
    // The first full window has no predecessor to refine frequencies from.
    if (++frames_seen_ <= kFftLength / kHop) return;
    follow_tracks(find_peaks());
    publish_marks();
}

int32_t TrackingNotches::find_peaks() {
    int32_t count = 0;
    const double stand_out = std::pow(10.0, kStandOutDb / 10.0);
    const double bin_hz = sample_rate_ / kFftLength;
    for (int32_t k = kFarBin + 1; k < kBins - kFarBin - 1; ++k) {
        const double p = power_[k];
        if (p < kLeastPower || p <= power_[k - 1] || p < power_[k + 1]) continue;
        std::array<double, 2 * (kFarBin - kNearBin + 1)> near{};
        int32_t n = 0;
        for (int32_t d = kNearBin; d <= kFarBin; ++d) {
            near[n++] = power_[k - d];
            near[n++] = power_[k + d];
        }
        std::nth_element(near.begin(), near.begin() + n / 2, near.end());
        if (p < stand_out * near[n / 2]) continue;
        // Frequency from the phase advance over one hop: a steady tone advances
        // by exactly 2 pi f hop / fs.
        const double expected = 2.0 * kPi * k * kHop / kFftLength;
        const double bin = k + wrap_phase(phase_[k] - last_phase_[k] - expected) * kFftLength / (2.0 * kPi * kHop);
        if (std::abs(bin - k) > 1.0) continue;  // not one steady tone in this bin
        const Peak peak{bin * bin_hz, p, false};
        if (count < kMaxPeaks) {
            peaks_[count++] = peak;
        } else {
            auto weakest = std::min_element(peaks_.begin(), peaks_.end(),
                                            [](const Peak& a, const Peak& b) { return a.power < b.power; });
            if (weakest->power < p) *weakest = peak;
        }
    }
    return count;
}

void TrackingNotches::follow_tracks(int32_t peaks) {
    const double dt = kHop / sample_rate_;
    auto release = [this](Track& t) {
        if (t.slot >= 0) slots_[t.slot].leaving = true;
        t.slot = -1;
    };
    for (Track& t : tracks_) {
        if (!t.used) continue;
        const double predicted = t.hz + t.rate * dt;
        Peak* best = nullptr;
        for (int32_t i = 0; i < peaks; ++i) {
            Peak& p = peaks_[i];
            if (p.taken || std::abs(p.hz - predicted) > kMatchHz) continue;
            if (best == nullptr || std::abs(p.hz - predicted) < std::abs(best->hz - predicted)) best = &p;
        }
        if (best != nullptr) {
            best->taken = true;
            const double residual = best->hz - predicted;
            if (t.hits == 1) {
                // The second sighting gives the first drift.
                t.rate = std::clamp((best->hz - t.hz) / dt, -kMaxRate, kMaxRate);
                t.hz = best->hz;
            } else {
                t.hz = predicted + kAlpha * residual;
                t.rate = std::clamp(t.rate + kBeta * residual / dt, -kMaxRate, kMaxRate);
                // A carrier keeps to its line within a fraction of a hertz; a
                // voice's harmonics wander off it by hertz from frame to frame.
                t.steady = std::abs(residual) < kSteadyHz ? t.steady + 1 : std::max(0, t.steady - 1);
            }
            ++t.hits;
            t.misses = 0;
        } else {
            t.hz = predicted;
            ++t.misses;
        }
        // Two tracks on one carrier: the younger one goes.
        for (const Track& other : tracks_) {
            if (&other != &t && other.used && other.hits > t.hits && std::abs(other.hz - t.hz) < kMatchHz) {
                t.misses = kLoseFrames + 1;
            }
        }
        const bool lost = t.slot >= 0 ? t.misses > kLoseFrames : t.misses > 1;
        if (lost) {
            release(t);
            t = Track{};
            continue;
        }
        if (guarded(t.hz)) {
            release(t);
            continue;
        }
        if (t.slot < 0 && t.steady >= kConfirmFrames) {
            const auto in_place = std::count_if(slots_.begin(), slots_.end(),
                                                [](const Slot& s) { return s.used && !s.leaving; });
            auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
            if (in_place < kMaxNotches && free != slots_.end()) {
                *free = Slot{};
                free->used = true;
                t.slot = static_cast<int32_t>(free - slots_.begin());
            }
        }
        if (t.slot >= 0) {
            // From the analysis' point in time to the next sample to filter.
            Slot& s = slots_[t.slot];
            s.hz = t.hz + t.rate * kAnalysisLag / sample_rate_;
            s.rate = t.rate / sample_rate_;
        }
    }
    for (int32_t i = 0; i < peaks; ++i) {
        if (peaks_[i].taken) continue;
        auto free = std::find_if(tracks_.begin(), tracks_.end(), [](const Track& t) { return !t.used; });
        if (free == tracks_.end()) break;
        *free = Track{true, peaks_[i].hz, 0.0, 1, 0, 0, -1};
    }
    retune_count_ = 0;  // new centres take effect at once
}

void TrackingNotches::publish_marks() {
    int32_t shown = 0;
    for (const Slot& s : slots_) {
        if (s.used && !s.leaving && shown < kMaxNotches) {
            shown_hz_[shown++].store(static_cast<int32_t>(std::lround(s.hz)), std::memory_order_relaxed);
        }
    }
    for (; shown < kMaxNotches; ++shown) shown_hz_[shown].store(0, std::memory_order_relaxed);
}

void TrackingNotches::filter(double* samples, int32_t count) {
    const double top = sample_rate_ / 2.0 - kWidthHz;
    for (Slot& s : slots_) {
        if (!s.used) continue;
        if (retune_count_ == 0) s.c = design_notch(std::clamp(s.hz, kWidthHz, top), kWidthHz, sample_rate_);
        for (int32_t i = 0; i < count; ++i) {
            const double x = samples[i];
            const double y = s.state[1].step(s.c, s.state[0].step(s.c, x));
            if (s.leaving) {
                --s.level;
            } else if (s.level < kFadeLength) {
                ++s.level;
            }
            samples[i] = s.level == kFadeLength ? y : x + static_cast<double>(s.level) / kFadeLength * (y - x);
        }
        s.hz += s.rate * count;
        if (s.leaving && s.level <= 0) s = Slot{};
    }
    retune_count_ = (retune_count_ + count) % kRetune;
}

void TrackingNotches::process(double* samples, int32_t count) {
    for (int32_t done = 0; done < count;) {
        // Up to the next retune or analysis, whichever comes first.
        const int32_t n = std::min({count - done, kRetune - retune_count_, kHop - hop_fill_});
        double* s = samples + done;
        for (int32_t i = 0; i < n; ++i) {
            history_[history_pos_] = s[i];
            history_pos_ = (history_pos_ + 1) % kFftLength;
        }
        hop_fill_ += n;
        filter(s, n);
        if (hop_fill_ == kHop) {
            hop_fill_ = 0;
            analyse();
        }
        done += n;
    }
}

void TrackingNotches::reset() {
    history_.fill(0.0);
    history_pos_ = 0;
    hop_fill_ = 0;
    frames_seen_ = 0;
    phase_.fill(0.0);
    last_phase_.fill(0.0);
    tracks_.fill(Track{});
    slots_.fill(Slot{});
    retune_count_ = 0;
    for (auto& hz : shown_hz_) hz.store(0, std::memory_order_relaxed);
}

double TrackingNotches::delay(const DelayPoint& at) const {
    double total = 0.0;
    for (int32_t i = 0; i < kMaxNotches; ++i) {
        const int32_t hz = notch_hz(i);
        // Two identical sections in cascade.
        if (hz > 0) total += 2.0 * biquad_group_delay(design_notch(hz, kWidthHz, sample_rate_), at.hz, sample_rate_);
    }
    return total;
}

}  // namespace vortane
