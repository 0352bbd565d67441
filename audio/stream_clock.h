// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock the streams stamp their cycles with, and the condition of a
// stream that a sound server drives by its cycles: dead once the stream has
// said so, stalled when no cycle came for a while, else running.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/duplex_stream.h"

namespace vortane {

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// dead_reason is read only once dead is set (written before it, released).
// stall_text is a printf format with one %.1f for the seconds without a cycle.
inline StreamCondition cycle_condition(const std::atomic<bool>& dead, const char* dead_reason,
                                       const std::atomic<int64_t>& last_cycle_ns, double stall_seconds,
                                       const char* stall_text, std::string& reason) {
    if (dead.load(std::memory_order_acquire)) {
        reason = dead_reason;
        return StreamCondition::dead;
    }
    const double quiet = static_cast<double>(now_ns() - last_cycle_ns.load(std::memory_order_relaxed)) * 1e-9;
    if (quiet >= stall_seconds) {
        char text[128];
        std::snprintf(text, sizeof text, stall_text, quiet);
        reason = text;
        return StreamCondition::stalled;
    }
    reason.clear();
    return StreamCondition::running;
}

}  // namespace vortane
