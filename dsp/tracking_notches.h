// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tracking notches: find steady carriers (heterodynes, tune-up carriers) in the
// stage's own input and place a deep notch on each, following it as it drifts.
//
// Finding: a 1024-point FFT (Hann, 10 Hz bins at 10240 Hz) every 256 samples
// (25 ms). A bin that is a local maximum and stands kStandOutDb above the
// median of its neighbours (4..12 bins away on either side) is a peak; its
// frequency is refined from the phase advance between two successive frames,
// which is exact to a fraction of a hertz for a steady tone. Peaks are joined
// frame to frame into tracks (frequency and rate of drift, an alpha-beta
// filter); a track whose peaks keep to its line within 1 Hz for
// kConfirmFrames frames (0.2 s), with at most one frame missing at a time, is
// a carrier. Voice harmonics wander off their line by hertz from frame to
// frame and break off; noise peaks do not repeat at the same frequency.
//
// Notching: each carrier gets two identical biquad notches in cascade, each
// kWidthHz wide at -3 dB: 40 dB or more of depth while the frequency is within
// 2 Hz, where one section alone would need 0.2 Hz. The frequency moves every
// kRetune samples along the track's drift, extrapolated from the analysis
// (which looks about 60 ms back) to the sample being filtered, so a carrier
// gliding at 50 Hz/s stays inside the notch. A notch fades in when its carrier
// is confirmed and out when the carrier has been gone for kLoseFrames frames,
// each over kFadeLength samples: no click either way. At most four at once.
//
// The guard: with a pitch set (the CW modes), no notch comes within kGuardHz
// of it, so the wanted CW signal is never taken even when it is keyed down for
// long; a notch that drifts into the guard is removed.
//
// Parameters (the guard pitch) come from any thread through an atomic; the
// notch frequencies in place go out through atomics for the spectrum marks.
// process() and reset() belong to the audio thread: no allocation (the FFT
// plan and buffers are made in the constructor), no lock.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/stage.h"

namespace vortane {

class TrackingNotches {
public:
    static constexpr int32_t kMaxNotches = 4;
    static constexpr int32_t kFftLength = 1024;
    static constexpr int32_t kHop = 256;
    static constexpr int32_t kBins = kFftLength / 2 + 1;
    static constexpr double kWidthHz = 40.0;
    static constexpr double kGuardHz = 100.0;
    static constexpr double kStandOutDb = 12.0;
    static constexpr int32_t kConfirmFrames = 8;  // 0.2 s
    static constexpr int32_t kLoseFrames = 8;     // 0.2 s without the carrier
    static constexpr int32_t kRetune = 32;
    static constexpr int32_t kFadeLength = 256;

    explicit TrackingNotches(double sample_rate = 10240.0);
    ~TrackingNotches();
    TrackingNotches(const TrackingNotches&) = delete;
    TrackingNotches& operator=(const TrackingNotches&) = delete;

    // Any thread: the CW pitch to keep clear of notches, or 0 (voice modes).
    void set_guard(int32_t pitch_hz) { guard_hz_.store(pitch_hz, std::memory_order_relaxed); }

    // Any thread: the centre of notch i (0 .. kMaxNotches - 1) in whole hertz,
    // 0 where there is none.
    int32_t notch_hz(int32_t i) const { return shown_hz_[i].load(std::memory_order_relaxed); }
    // Any thread: the group delay of the notches in place at at.hz.
    double delay(const DelayPoint& at) const;

    // Audio thread.
    void process(double* samples, int32_t count);
    void reset();

private:
    struct Track {
        bool used = false;
        double hz = 0.0;    // at the time of the analysis
        double rate = 0.0;  // Hz per second
        int32_t hits = 0;
        int32_t misses = 0;  // frames missed in a row
        int32_t steady = 0;  // hits in a row on the track's line
        int32_t slot = -1;   // notch slot once confirmed
    };
    struct Slot {
        bool used = false;
        bool leaving = false;
        int32_t level = 0;  // 0 .. kFadeLength
        double hz = 0.0;    // centre now
        double rate = 0.0;  // Hz per sample
        BiquadCoefficients c;
        std::array<BiquadState, 2> state{};
    };
    struct Peak {
        double hz = 0.0;
        double power = 0.0;
        bool taken = false;
    };

    void analyse();
    int32_t find_peaks();
    void follow_tracks(int32_t peaks);
    void filter(double* samples, int32_t count);
    void publish_marks();
    bool guarded(double hz) const;

    double sample_rate_;
    std::atomic<int32_t> guard_hz_{0};
    std::array<std::atomic<int32_t>, kMaxNotches> shown_hz_{};

    // Analysis.
    double* fft_in_ = nullptr;   // FFTW buffers, fftw_malloc'd
    void* fft_out_ = nullptr;    // fftw_complex[kBins]
    void* plan_ = nullptr;       // fftw_plan
    std::array<double, kFftLength> window_{};
    std::array<double, kFftLength> history_{};  // ring of the latest input
    int32_t history_pos_ = 0;
    int32_t hop_fill_ = 0;
    int32_t frames_seen_ = 0;
    std::array<double, kBins> power_{};
    std::array<double, kBins> phase_{};
    std::array<double, kBins> last_phase_{};
    static constexpr int32_t kMaxPeaks = 16;
    static constexpr int32_t kMaxTracks = 12;
    std::array<Peak, kMaxPeaks> peaks_{};
    std::array<Track, kMaxTracks> tracks_{};

    // Filtering.
    // Up to four in place and as many fading out.
    std::array<Slot, 2 * kMaxNotches> slots_{};
    int32_t since_analysis_ = 0;  // samples filtered since the last analysis
    int32_t retune_count_ = 0;
};

}  // namespace vortane
