// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the steady tone nearest the CW pitch, within 150 Hz of it, and
// measures its frequency to a fraction of a hertz.
//
// Every 1024 samples the last 2048 (0.2 s at 10240 Hz) are Hann-windowed and
// their spectrum is evaluated every 2.5 Hz across pitch +-190 Hz; the peak's
// frequency comes from a parabola through the log powers around it. A peak is
// a tone only if it stands 12 dB above the noise of the band (the median
// power of the pass-band, which a few tones cannot move) and comes back at
// the same frequency in the next analysis: noise alone, whose peaks wander,
// never passes; nor do the window's sidelobes of a louder tone. Among the tones the nearest to the one followed (or to the
// pitch) wins, not the loudest.
//
// The audio thread calls process(); the estimate is published through
// atomics for any thread to read.
#include <array>
#include <atomic>
#include <cstdint>

namespace vortane {

class ToneTracker {
public:
    static constexpr int32_t kRate = 10240;
    static constexpr int32_t kWindow = 2048;
    static constexpr int32_t kHop = 1024;
    static constexpr double kRange = 150.0;  // Hz either side of the pitch

    ToneTracker();

    // Producer side: takes count samples of the band-passed signal; pitch and
    // the band's edges as the filter now stands (Hz).
    void process(const int32_t* samples, int32_t count, int32_t pitch, int32_t band_low, int32_t band_high);
    // Producer side: forgets the signal and the lock.
    void reset();

    // Any thread: whether a tone is followed, its frequency, and a count that
    // grows with every analysis that found it.
    bool locked() const { return locked_.load(std::memory_order_acquire); }
    double tone_hz() const { return tone_.load(std::memory_order_relaxed); }
    uint32_t serial() const { return serial_.load(std::memory_order_acquire); }

private:
    // Analysis points either side of the pitch: 190 Hz, so that a tone just
    // outside the range is seen and its sidelobes are not taken for a tone inside.
    static constexpr int32_t kSide = 76;
    static constexpr int32_t kPoints = 2 * kSide + 1;
    static constexpr double kStep = 2.5;  // Hz between analysis points

    void analyse(int32_t pitch, int32_t band_low, int32_t band_high);

    std::array<double, kWindow> window_{};
    std::array<double, kWindow> ring_{};
    std::array<double, kWindow> frame_{};
    std::array<double, kPoints> power_{};
    std::array<double, kPoints> sorted_{};
    int32_t write_ = 0;
    int32_t filled_ = 0;
    int32_t since_analysis_ = 0;

    int32_t last_pitch_ = 0;
    bool have_candidate_ = false;
    double candidate_ = 0.0;   // the peak of the previous analysis
    bool following_ = false;
    double followed_ = 0.0;
    int32_t misses_ = 0;
    bool measured_ = false;     // the previous analysis found the tone
    double measured_hz_ = 0.0;  // where, before the drift correction
    double drift_ = 0.0;        // Hz per second

    std::atomic<bool> locked_{false};
    std::atomic<double> tone_{0.0};
    std::atomic<uint32_t> serial_{0};
};

}  // namespace vortane
