#pragma once
// The coefficient sets of the band-pass filter: their length, the design codes
// and the lock-free hand-over from the user-interface thread to the audio thread.
#include <array>
#include <cstdint>

#include "dsp/triple_buffer.h"

namespace vortane {

inline constexpr int32_t kSampleRate = 10240;   // samples per second
inline constexpr int32_t kFilterLength = 200;   // taps of every set in use

// design_filter codes
enum FilterType : int32_t {
    type_lowpass = 1,
    type_highpass = 2,
    type_bandpass = 3,
    type_bandstop = 4,
};

enum WindowType : int32_t {
    win_blackman = 1,
    win_hann = 2,
    win_hamming = 3,
};

using Taps = std::array<double, kFilterLength>;

// Hand-over of the coefficient set from the user-interface thread to the audio
// thread. install() never blocks; the audio thread calls take() once at the
// start of each block and filters the whole block with the set it returns, so
// one output sample never mixes two sets and a new set is in use from the next
// block on.
class ActiveTaps {
public:
    // User-interface thread: installs a complete set.
    void install(const Taps& taps) {
        installed_ = taps;
        exchange_.back() = taps;
        exchange_.publish();
    }

    // User-interface thread: the set installed last (all 0.0 before any).
    const Taps& installed() const { return installed_; }

    // Audio thread: the newest installed set, to be used for one whole block.
    const Taps& take() {
        exchange_.fetch();
        return exchange_.front();
    }

private:
    Taps installed_{};
    TripleBuffer<Taps> exchange_;
};

}  // namespace vortane
