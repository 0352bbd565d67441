// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one stream format of the program: 10240 Hz, two interleaved 16-bit
// channels in and out, 1024 frames per callback (128 in the low-latency mode).
#include <cstdint>

namespace vortane {

inline constexpr int32_t kStreamRate = 10240;      // frames per second
inline constexpr int32_t kStreamChannels = 2;      // in and out, interleaved 16-bit
inline constexpr int32_t kStreamBlock = 1024;      // frames per callback
inline constexpr int32_t kLowLatencyBlock = 128;   // frames per callback in the low-latency mode

}  // namespace vortane
