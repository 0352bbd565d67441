// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sample rates the file tool takes, from a header or from -r: a wider
// range holds no real recording, and a header that gives one is damaged.
namespace vortane {

inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 1000000;

inline bool sample_rate_taken(long long rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

}  // namespace vortane
