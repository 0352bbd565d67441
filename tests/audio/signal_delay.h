// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a played signal shows up in a recording of it: the lag at which the
// cross-correlation of the two peaks. The played signal should be a click, a
// chirp or noise, whose correlation with itself has one sharp peak.
#include <optional>
#include <vector>

namespace vortane::test {

// The index in recorded at which played starts, among the lags that leave
// all of played inside recorded; nothing if recorded is silent there or too
// short.
std::optional<size_t> find_delay(const std::vector<float>& played, const std::vector<float>& recorded);

}  // namespace vortane::test
