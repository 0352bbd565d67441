// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings and flags shared by the window (user-interface thread) and the
// audio callback (audio thread), and the constants of the audio format.
//
// Scalars are atomics: the window writes them at any time and the audio thread
// reads them without a lock (relaxed order is enough, each is independent).
// The coefficient set is the one field that needs more: see ActiveTaps.
#include <atomic>
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

inline constexpr int32_t kBlockLength = 1024;   // frames per audio callback
inline constexpr int32_t kChannels = 2;         // in and out, interleaved

// filter_mode codes
inline constexpr int32_t mode_cw = 100;
inline constexpr int32_t mode_ssb = 101;
inline constexpr int32_t mode_cw_man = 102;
inline constexpr int32_t mode_ssb_man = 103;
inline constexpr int32_t mode_bypass = 104;

// The CW modes: a preset or the manual filter.
inline constexpr bool is_cw_mode(int32_t filter_mode) { return filter_mode == mode_cw || filter_mode == mode_cw_man; }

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

}  // namespace vortane
