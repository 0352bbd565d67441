// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio peaking filter "APF": a resonant boost centred on the CW pitch, one
// peaking biquad with unity gain away from the centre. The width is that of
// the boost, 3 dB below its peak; the resonator inside is narrower by
// sqrt(K^2 - 2) / K (K the linear gain), and its width B fixes the ringing:
// the tail decays by 1/e in 1 / (pi * B), at most 9 ms (50 Hz at 6 dB), 4.6 ms
// at the default 80 Hz and 9 dB, well inside a dit (48 ms at 25 WPM). Gain
// 6..12 dB (default 9).
//
// The settings are atomics; the audio thread compares them with the values in
// use at the start of each call and redesigns the section when one changed (a
// few trigonometric calls, no allocation). The state carries over, so the
// centre follows the pitch without a jump.
#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/stage.h"

namespace vortane {

class PeakingFilter {
public:
    static constexpr double kMinGainDb = 6.0;
    static constexpr double kMaxGainDb = 12.0;
    static constexpr double kDefaultGainDb = 9.0;
    static constexpr double kMinWidthHz = 50.0;
    static constexpr double kMaxWidthHz = 100.0;
    static constexpr double kDefaultWidthHz = 80.0;
    static constexpr int32_t kDefaultCentreHz = 600;

    explicit PeakingFilter(double sample_rate = 10240.0);

    // Any thread; values are clamped to their ranges (centre: 100 Hz up to
    // 200 Hz below half the sample rate).
    void set_centre(int32_t hz);
    void set_gain_db(double db);
    void set_width_hz(double hz);
    int32_t centre() const { return centre_hz_.load(std::memory_order_relaxed); }
    double gain_db() const { return gain_db_.load(std::memory_order_relaxed); }
    double width_hz() const { return width_hz_.load(std::memory_order_relaxed); }
    // Any thread: the group delay of the section the settings make, at at.hz.
    double delay(const DelayPoint& at) const;

    // Audio thread.
    void process(double* samples, int32_t count);
    void reset();

private:
    BiquadCoefficients design(int32_t centre, double gain, double width) const;
    void update_design();

    static_assert(std::atomic<double>::is_always_lock_free);

    double sample_rate_;
    std::atomic<int32_t> centre_hz_{kDefaultCentreHz};
    std::atomic<double> gain_db_{kDefaultGainDb};
    std::atomic<double> width_hz_{kDefaultWidthHz};
    // Audio thread: the design in use and what it was made from.
    int32_t design_centre_ = 0;
    double design_gain_ = 0.0;
    double design_width_ = 0.0;
    BiquadCoefficients coefficients_;
    BiquadState state_;
};

}  // namespace vortane
