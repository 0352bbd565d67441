#pragma once
// The settings and flags shared by the window (user-interface thread) and the
// audio callback (audio thread), and the constants of the audio format.
//
// Scalars are atomics: the window writes them at any time and the audio thread
// reads them without a lock (relaxed order is enough, each is independent).
// The coefficient set is the one field that needs more: see ActiveTaps.
#include <array>
#include <atomic>
#include <cstdint>

#include "triple_buffer.h"

namespace vortane {

inline constexpr int32_t kSampleRate = 10240;   // frames per second
inline constexpr int32_t kBlockLength = 1024;   // frames per audio callback
inline constexpr int32_t kChannels = 2;         // in and out, interleaved
inline constexpr int32_t kFilterLength = 200;   // taps of every set in use
inline constexpr int32_t kFftLength = 1024;
inline constexpr int32_t kSpectrumBins = 512;   // bin i is at i * 10 Hz

// filter_mode codes
inline constexpr int32_t mode_cw = 100;
inline constexpr int32_t mode_ssb = 101;
inline constexpr int32_t mode_cw_man = 102;
inline constexpr int32_t mode_ssb_man = 103;
inline constexpr int32_t mode_bypass = 104;

// design_filter codes
enum FilterType : int32_t {
    type_lowpass = 1,
    type_highpass = 2,
    type_bandpass = 3,
    type_bandstop = 4,
};

enum WindowType : int32_t {
    win_blackman = 1,
    win_hann = 2,
    win_hamming = 3,
};

using Taps = std::array<double, kFilterLength>;

// Hand-over of the coefficient set from the user-interface thread to the audio
// thread. install() never blocks; the audio thread calls take() once at the
// start of each block and filters the whole block with the set it returns, so
// one output sample never mixes two sets and a new set is in use from the next
// block on.
class ActiveTaps {
public:
    // User-interface thread: installs a complete set.
    void install(const Taps& taps) {
        installed_ = taps;
        exchange_.back() = taps;
        exchange_.publish();
    }

    // User-interface thread: the set installed last (all 0.0 before any).
    const Taps& installed() const { return installed_; }

    // Audio thread: the newest installed set, to be used for one whole block.
    const Taps& take() {
        exchange_.fetch();
        return exchange_.front();
    }

private:
    Taps installed_{};
    TripleBuffer<Taps> exchange_;
};

struct ProcessingState {
    std::atomic<bool> running{false};
    std::atomic<int32_t> cw_width{0};
    std::atomic<int32_t> clip_flag{0};
    std::atomic<int32_t> avg_divisor{8};
    std::atomic<int32_t> edge_low{0};
    std::atomic<int32_t> edge_high{0};
    std::atomic<int32_t> filter_mode{0};
    std::atomic<int32_t> cw_pitch{0};
    ActiveTaps active_taps;
    Taps design_taps{};  // user-interface thread only
};

// The one instance the program uses. Tests make their own.
ProcessingState& processing_state();

}  // namespace vortane
