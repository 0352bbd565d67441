// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock the streams stamp their cycles with.
#include <chrono>
#include <cstdint>

namespace vortane {

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vortane
