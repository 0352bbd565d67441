// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Click-free switching of one signal stage between off and on.
//
// The window sets the switch at any time (an atomic); the audio thread reads it
// once per call. A stage that is off and settled is not run at all and leaves
// the samples untouched. While the switch moves, the output crossfades linearly
// between the unprocessed and the processed signal over kFadeLength samples.
// A stage that starts from fully off starts from a cleared state.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace vortane {

class StageFade {
public:
    static constexpr int32_t kFadeLength = 64;  // 6.25 ms at 10240 Hz
    static constexpr int32_t kChunk = 128;      // unprocessed copy kept per step while fading

    // Any thread.
    void set_enabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // Audio thread: true while the stage is on or still fading out.
    bool active() const { return level_ > 0 || enabled(); }

    // Audio thread: ends any fade at the current switch position.
    void settle() { level_ = enabled() ? kFadeLength : 0; }

    // Audio thread. wet(double* s, int32_t n) processes n samples in place;
    // start() clears the stage's state and is called when it leaves fully off.
    template <typename Wet, typename Start>
    void run(double* samples, int32_t count, Wet&& wet, Start&& start) {
        const bool on = enabled();
        if (count <= 0) return;
        if (level_ == 0) {
            if (!on) return;
            start();
        }
        const int32_t step = on ? 1 : -1;
        for (int32_t done = 0; done < count;) {
            double* s = samples + done;
            if (level_ == 0 && !on) return;  // faded out: the rest stays as it is
            if (level_ == kFadeLength && on) {
                wet(s, count - done);
                return;
            }
            const int32_t n = std::min(kChunk, count - done);
            std::copy(s, s + n, dry_.begin());
            wet(s, n);
            for (int32_t i = 0; i < n; ++i) {
                level_ = std::clamp(level_ + step, 0, kFadeLength);
                if (level_ == 0) {
                    s[i] = dry_[i];
                } else if (level_ < kFadeLength) {
                    const double g = static_cast<double>(level_) / kFadeLength;
                    s[i] = dry_[i] + g * (s[i] - dry_[i]);
                }
            }
            done += n;
        }
    }

private:
    std::atomic<bool> enabled_{false};
    int32_t level_ = 0;  // audio thread: 0 = off .. kFadeLength = fully on
    std::array<double, kChunk> dry_{};
};

}  // namespace vortane
