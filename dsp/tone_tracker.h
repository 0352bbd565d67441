// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the tone nearest the CW pitch, within 150 Hz of it, in the receiver's
// audio before the band-pass (so the filter's width does not matter), and
// measures its frequency to a fraction of a hertz.
//
// Every 1024 samples the last 2048 (0.2 s at 10240 Hz) are Hann-windowed and
// their spectrum is evaluated every 2.5 Hz across pitch +-190 Hz; the peak's
// frequency comes from a parabola through the log powers around it. A peak is
// a tone only if it stands 12 dB above the noise (the median power of the
// points, which a few tones cannot move) and comes back at the same frequency
// in the next analysis: noise alone, whose peaks wander, never passes; nor do
// the sidelobes and keying sidebands of a tone 10 dB louder within 40 Hz.
// Among the tones the nearest to the pitch wins, not the loudest.
//
// Once a tone is followed, only peaks within a few hertz of it count: a keyed
// signal, absent from many analyses, is never left for a steadier or louder
// tone beside it (a carrier is the notches' job). The lock is let go after 3 s
// without the tone.
//
// The audio thread calls process(); the estimate is published whole through
// one atomic for any thread to read.
#include <array>
#include <atomic>
#include <cstdint>

namespace vortane {

// The tone followed, as one consistent reading.
struct ToneEstimate {
    bool trusted = false;      // a tone is followed: hz is its frequency
    double hz = 0.0;           // the last tone followed (kept after the lock is let go)
    int32_t search_pitch = 0;  // the pitch the search last started from (a retune by hand)
};

class ToneTracker {
public:
    static constexpr int32_t kRate = 10240;
    static constexpr int32_t kWindow = 2048;
    static constexpr int32_t kHop = 1024;
    static constexpr double kRange = 150.0;  // Hz either side of the pitch
    static constexpr double kHoldHz = 20.0;  // a followed tone's peak moves less than this between finds

    ToneTracker();

    // Producer side: takes count samples of the receiver's audio (before the
    // band-pass) and the CW pitch as it now stands (Hz).
    void process(const int32_t* samples, int32_t count, int32_t pitch);
    // Producer side: forgets the signal and the lock.
    void reset();

    // Any thread.
    ToneEstimate estimate() const;
    bool locked() const { return estimate().trusted; }
    double tone_hz() const { return estimate().hz; }
    // A count that grows with every analysis that found the tone.
    uint32_t serial() const { return serial_.load(std::memory_order_acquire); }

private:
    // Analysis points either side of the pitch: 190 Hz, so that a tone just
    // outside the range is seen and its sidelobes are not taken for a tone inside.
    static constexpr int32_t kSide = 76;
    static constexpr int32_t kPoints = 2 * kSide + 1;
    static constexpr double kStep = 2.5;  // Hz between analysis points

    void analyse(int32_t pitch);
    void publish(bool trusted, double hz);
    void restart_search(int32_t pitch);

    std::array<double, kWindow> window_{};
    std::array<double, kWindow> ring_{};
    std::array<double, kWindow> frame_{};
    std::array<double, kPoints> power_{};
    std::array<double, kPoints> sorted_{};
    int32_t write_ = 0;
    int32_t filled_ = 0;
    int32_t since_analysis_ = 0;

    int32_t last_pitch_ = 0;
    int32_t search_pitch_ = 0;
    bool have_candidate_ = false;
    double candidate_ = 0.0;   // the peak of the previous analysis
    bool following_ = false;
    double followed_ = 0.0;
    int32_t misses_ = 0;
    bool measured_ = false;     // the previous analysis found the tone
    double measured_hz_ = 0.0;  // where, before the drift correction
    double drift_ = 0.0;        // Hz per second

    // trusted (bit 48), search pitch (bits 32..47), tone as float bits (0..31).
    std::atomic<uint64_t> published_{0};
    std::atomic<uint32_t> serial_{0};
};

}  // namespace vortane
