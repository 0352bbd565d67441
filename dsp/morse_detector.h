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
//
// The squelch needs a few marks to open, so the envelope of the last half
// second is kept: when the squelch opens, the key is read again over it with
// the levels now known, and the first mark of a transmission is read like
// the others. Otherwise the key is read as the envelope comes.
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
        // A mark's mean level against the noise level (0 for a space).
        double contrast;
        // How far the level 150 Hz either side of the tone rose during the
        // mark (the smaller side), in its key-up level: a tone leaks there
        // only a few hundredths of its own rise, a burst of noise rises there
        // about as much as on the tone.
        double off_rise;
    };

    // Sets the tone frequency (Hz) for the next samples.
    void set_frequency(double hz);
    // Sets the averaging window from the current dot length.
    void set_dot_seconds(double dot);

    // One reading of the key, at one envelope sample.
    struct Read {
        bool changed;     // the key state changed here: `edge` holds the run that ended
        Edge edge;
        bool key_down;    // the key state after this sample
        int32_t run;      // envelope samples in that state so far
    };

    // Takes one input sample; returns true when an envelope sample was made.
    // Its readings (one, or the pre-roll's when the squelch has just opened)
    // are then taken with next().
    bool put(double x);
    bool next(Read& read);

    bool key_down() const { return key_down_; }
    int32_t run_length() const { return run_; }  // envelope samples in the current state
    bool squelch_open() const { return open_; }
    double signal_level() const { return signal_; }
    double noise_level() const { return noise_; }

private:
    void envelope_sample(std::complex<double> z, const std::array<std::complex<double>, 2>& sides);
    void read_key(double e, const std::array<double, 2>& side);

  public:
    static constexpr int32_t kPreRoll = kRate / 2;  // envelope samples kept for reading again

  private:
    static constexpr int32_t kRing = 256;
    static constexpr double kSquelchOpen = 4.0;
    static constexpr double kSquelchClose = 3.2;

    std::complex<double> phasor_{1.0, 0.0};
    std::complex<double> step_{1.0, 0.0};
    std::complex<double> acc_{0.0, 0.0};
    // Beside the tone: 150 Hz below and above.
    std::array<std::complex<double>, 2> side_phasor_{{{1.0, 0.0}, {1.0, 0.0}}};
    std::array<std::complex<double>, 2> side_step_{{{1.0, 0.0}, {1.0, 0.0}}};
    std::array<std::complex<double>, 2> side_acc_{};
    std::array<std::complex<double>, 2> side_smooth_{};  // the Hann-windowed level now
    std::array<std::array<std::complex<double>, 2>, kRing> side_ring_{};
    std::array<double, 2> side_noise_{};
    // Beside the tone, against its key-up level: summed over the mark in
    // progress, and kept for the pre-roll.
    std::array<double, 2> side_sum_{};
    std::array<std::array<double, 2>, kPreRoll> side_history_{};
    int32_t acc_count_ = 0;

    std::array<std::complex<double>, kRing> ring_{};
    int32_t ring_pos_ = 0;
    int32_t window_ = 23;  // envelope samples averaged
    std::complex<double> window_sum_{0.0, 0.0};
    std::array<double, kRing> hann_{};  // weights over window_ samples, newest first
    int32_t hann_length_ = 0;
    int32_t since_resum_ = 0;

    std::array<double, kPreRoll> history_{};  // the envelope, newest at history_pos_
    int32_t history_pos_ = 0;
    std::array<Read, kPreRoll + 1> reads_{};  // readings not yet taken
    int32_t reads_head_ = 0;
    int32_t reads_count_ = 0;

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
