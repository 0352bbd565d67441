// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Key-down detection for one CW signal: a narrow I/Q detector at the tone's
// frequency, its envelope averaged over a window matched to the element length
// (a little shorter than one dot, so a dot still reaches full level), and a
// threshold halfway between the signal and noise levels it has learnt.
//
// A squelch keeps it silent on noise alone: marks are taken only while the
// learnt signal level stands well above the noise level, which noise peaks
// never reach.
#include <array>
#include <complex>
#include <cstdint>

namespace vortane {

class MorseDetector {
public:
    static constexpr int32_t kInputRate = 10240;
    static constexpr int32_t kDecimation = 16;
    static constexpr int32_t kRate = kInputRate / kDecimation;  // envelope samples per second

    // A change of key state: the length of the run that ended, in envelope samples.
    struct Edge {
        bool mark_ended;  // true: a mark ended (key up now); false: a space ended
        int32_t length;
    };

    // Sets the tone frequency (Hz) for the next samples.
    void set_frequency(double hz);
    // Sets the averaging window from the current dot length.
    void set_dot_seconds(double dot);

    // Takes one input sample; returns true when an envelope sample was made,
    // and then sets `edge` when the key state changed with it.
    bool put(double x, bool& changed, Edge& edge);

    bool key_down() const { return key_down_; }
    int32_t run_length() const { return run_; }  // envelope samples in the current state
    bool squelch_open() const { return open_; }
    double signal_level() const { return signal_; }
    double noise_level() const { return noise_; }

private:
    void envelope_sample(std::complex<double> z, bool& changed, Edge& edge);

    static constexpr int32_t kRing = 256;
    static constexpr double kSquelchOpen = 4.0;
    static constexpr double kSquelchClose = 3.2;

    std::complex<double> phasor_{1.0, 0.0};
    std::complex<double> step_{1.0, 0.0};
    std::complex<double> acc_{0.0, 0.0};
    int32_t acc_count_ = 0;

    std::array<std::complex<double>, kRing> ring_{};
    int32_t ring_pos_ = 0;
    int32_t window_ = 23;  // envelope samples averaged
    std::complex<double> window_sum_{0.0, 0.0};
    int32_t since_resum_ = 0;

    int32_t warm_up_ = 0;
    bool key_down_ = false;
    bool open_ = false;
    int32_t run_ = 0;
    int32_t pending_ = 0;  // samples the opposite state has held
    double noise_ = 0.0;
    double signal_ = 0.0;
    double mark_sum_ = 0.0;  // envelope summed over the mark in progress
    int32_t mark_count_ = 0;
};

}  // namespace vortane
