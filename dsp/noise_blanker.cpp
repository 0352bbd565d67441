// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/noise_blanker.h"

#include <algorithm>
#include <cmath>

namespace vortane {

namespace {
constexpr double kMeanStep = 1.0 / 128.0;  // running mean over about 12 ms
constexpr double kCatchUpStep = 1.0 / 16.0;
}  // namespace

void NoiseBlanker::set_level(int32_t level) {
    level_.store(std::clamp(level, kMinLevel, kMaxLevel), std::memory_order_relaxed);
}

double NoiseBlanker::threshold_factor(int32_t level) {
    const double t = static_cast<double>(std::clamp(level, kMinLevel, kMaxLevel) - kMinLevel) / (kMaxLevel - kMinLevel);
    // The default level 5 gives t = 4/9 and a factor of about 8.6.
    return 20.0 * std::pow(3.0 / 20.0, t);
}

void NoiseBlanker::process(double* samples, int32_t count) {
    // Read once per call, so a level set meanwhile takes effect from the next block.
    const double factor = threshold_factor(level());
    for (int32_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double a = std::abs(x);
        if (warm_ < kWarmUp) {
            // After a start: the mean of what came so far, nothing blanked.
            ++warm_;
            mean_ += (a - mean_) / warm_;
        } else {
            const double threshold = std::max(factor * mean_, kFloor);
            // Counts this output too: 17 zeros cover the 8 samples before the crossing, the
            // crossing itself and the 8 after it. Each further crossing restarts the count.
            if (a > threshold) blank_ = kLookAhead + kHold + 1;
            run_ = blank_ > 0 ? run_ + 1 : 0;
            if (run_ > kMaxRun) {
                // Takes the magnitude unclipped, so the mean can climb to a lasting level and lift
                // the threshold over it.
                mean_ += kCatchUpStep * (a - mean_);
            } else {
                mean_ += kMeanStep * (std::min(a, threshold) - mean_);
            }
        }
        // Read before the slot is overwritten, which makes the delay exactly kLookAhead samples.
        const double out = line_[pos_];
        line_[pos_] = x;
        pos_ = (pos_ + 1) % kLookAhead;
        if (blank_ > 0) {
            --blank_;
            samples[i] = 0.0;
        } else {
            samples[i] = out;
        }
    }
}

// Leaves the level as set; the zeroed warm_ makes the mean be learnt anew.
void NoiseBlanker::reset() {
    line_.fill(0.0);
    pos_ = 0;
    mean_ = 0.0;
    blank_ = 0;
    run_ = 0;
    warm_ = 0;
}

}  // namespace vortane
