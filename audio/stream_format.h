// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one stream format of the program: 10240 Hz, two interleaved 16-bit
// channels in and out, 1024 frames per callback (128 in the low-latency mode,
// 8 where the low-latency mode runs on a device at another rate).
#include <cstdint>

namespace vortane {

inline constexpr int32_t kStreamRate = 10240;      // frames per second
inline constexpr int32_t kStreamChannels = 2;      // in and out, interleaved 16-bit
inline constexpr int32_t kStreamBlock = 1024;      // frames per callback
inline constexpr int32_t kLowLatencyBlock = 128;   // frames per callback in the low-latency mode
// Frames per callback in the low-latency mode where the stream converts rates:
// the converted input comes a few frames at a time in every device period, so
// blocks this small keep the wait for a whole block under 1.2 ms (against
// 12.9 ms for 128 frames). It divides kLowLatencyBlock.
inline constexpr int32_t kConvertedLowLatencyBlock = 8;
static_assert(kLowLatencyBlock % kConvertedLowLatencyBlock == 0);

}  // namespace vortane
