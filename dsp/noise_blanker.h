// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Noise blanker "NB": silences impulses (crashes, ignition clicks) before the
// band-pass, which would otherwise stretch each one into a ring as long as
// the filter.
//
// A sample counts as an impulse when its magnitude is above the threshold:
// the running mean magnitude times a factor set by the level (higher level,
// lower factor, more blanked). The running mean takes each sample clipped at
// the threshold, so impulses do not lift it. The output is the input delayed
// by kLookAhead samples, so the blanking can begin before the sample that
// crossed the threshold (an impulse's rising edge is below it) and last
// kHold samples after the last one that did.
//
// A level rise that lasts (a strong signal keyed on) is not an impulse: after
// kMaxRun samples of unbroken blanking the mean is pulled up quickly, so the
// blanking lets go within a few milliseconds. After a start the first
// kWarmUp samples only set the mean.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/stage.h"

namespace vortane {

class NoiseBlanker {
public:
    static constexpr int32_t kLookAhead = 8;  // 0.8 ms at 10240 Hz
    static constexpr int32_t kHold = 8;
    static constexpr int32_t kMaxRun = 12;
    static constexpr int32_t kMinLevel = 1;
    static constexpr int32_t kMaxLevel = 10;
    static constexpr int32_t kDefaultLevel = 5;
    static constexpr double kFloor = 16.0;  // threshold never below this (16-bit units)

    // Any thread; clamped to kMinLevel .. kMaxLevel.
    void set_level(int32_t level);
    int32_t level() const { return level_.load(std::memory_order_relaxed); }
    // The threshold as a multiple of the mean magnitude: 20 at level 1 down
    // to 3 at level 10, in equal ratios.
    static double threshold_factor(int32_t level);

    // Audio thread.
    void process(double* samples, int32_t count);
    void reset();
    int32_t delay() const { return kLookAhead; }
    double delay(const DelayPoint&) const { return kLookAhead; }

private:
    std::atomic<int32_t> level_{kDefaultLevel};
    std::array<double, kLookAhead> line_{};
    int32_t pos_ = 0;
    double mean_ = 0.0;
    int32_t blank_ = 0;  // outputs still to silence
    int32_t run_ = 0;    // samples of unbroken blanking
    static constexpr int32_t kWarmUp = 64;
    int32_t warm_ = 0;   // samples since the start, up to kWarmUp
};

}  // namespace vortane
