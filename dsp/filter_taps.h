// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coefficient sets of the band-pass filter: their length, the design codes
// and the lock-free hand-over from the user-interface thread to the audio thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/triple_buffer.h"

namespace vortane {

inline constexpr int32_t kSampleRate = 10240;   // samples per second
inline constexpr int32_t kFilterLength = 200;   // taps of the window-method sets
inline constexpr int32_t kMaxTaps = 1024;       // longest set the streaming FIR runs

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

// One coefficient set: 1..kMaxTaps taps, 200 unless set otherwise. Reads as a
// container of its length; two sets are equal when length, taps and phase
// mark are. Its storage is fixed, so the hand-over copies it without allocating.
class Taps {
public:
    using value_type = double;
    using iterator = double*;
    using const_iterator = const double*;

    int32_t size() const { return length_; }
    // Sets the length (clamped to 1..kMaxTaps), zeroes every tap and clears
    // the minimum-phase mark.
    void assign_zero(int32_t length) {
        length_ = std::clamp(length, int32_t{1}, kMaxTaps);
        values_.fill(0.0);
        minimum_phase_ = false;
    }
    // Whether the set is a minimum-phase design (the path crossfades into and
    // out of such sets, whose delay differs from the linear-phase ones').
    bool minimum_phase() const { return minimum_phase_; }
    void set_minimum_phase(bool on) { minimum_phase_ = on; }
    void fill(double value) { std::fill(begin(), end(), value); }

    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }
    double& operator[](size_t i) { return values_[i]; }
    double operator[](size_t i) const { return values_[i]; }
    iterator begin() { return values_.data(); }
    iterator end() { return values_.data() + length_; }
    const_iterator begin() const { return values_.data(); }
    const_iterator end() const { return values_.data() + length_; }

    bool operator==(const Taps& other) const {
        return length_ == other.length_ && minimum_phase_ == other.minimum_phase_ &&
               std::equal(begin(), end(), other.begin());
    }

private:
    int32_t length_ = kFilterLength;
    bool minimum_phase_ = false;
    std::array<double, kMaxTaps> values_{};
};

// Hand-over of the coefficient set from the user-interface thread to the audio
// thread. install() never blocks; the audio thread calls take() once at the
// start of each block and filters the whole block with the set it returns, so
// one output sample never mixes two sets and a new set is in use from the next
// block on. A set travels whole, with its length.
class ActiveTaps {
public:
    // User-interface thread: installs a complete set.
    void install(const Taps& taps) {
        installed_ = taps;
        exchange_.back() = taps;
        exchange_.publish();
    }

    // User-interface thread: the set installed last (200 zeros before any).
    const Taps& installed() const { return installed_; }

    // Audio thread: the newest installed set, to be used for one whole block.
    const Taps& take() {
        exchange_.fetch();
        return exchange_.front();
    }
    // The same, telling whether the set is newly installed since the last take.
    const Taps& take(bool& fresh) {
        fresh = exchange_.fetch();
        return exchange_.front();
    }

private:
    Taps installed_{};
    TripleBuffer<Taps> exchange_;
};

}  // namespace vortane
