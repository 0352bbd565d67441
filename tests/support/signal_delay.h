// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a played signal shows up in a recording of it: the lag at which the
// cross-correlation of the two peaks. The played signal should be a click, a
// chirp or noise, whose correlation with itself has one sharp peak.
#include <cstddef>
#include <optional>
#include <vector>

namespace vortane::test {

// The index in recorded at which played starts, among the lags that leave
// all of played inside recorded; nothing if recorded is silent there or too
// short.
std::optional<size_t> find_delay(const std::vector<float>& played, const std::vector<float>& recorded);

// Gaussian noise from 200 Hz to 3 kHz (a windowed-sinc band-pass), so that a
// 10240 Hz stream carries all of it; the same seed gives the same noise.
std::vector<float> band_noise(size_t frames, double rate, unsigned seed);

}  // namespace vortane::test
