// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One signal of the skimmer: a narrow channel at its pitch and a Morse
// decoder behind it.
//
// The band's audio is mixed down by the pitch and low-passed (sixth-order
// Butterworth, 40 Hz: 24 dB down 80 Hz off, 40 dB 100 Hz off), then mixed up
// again to a fixed tone for the decoder, so a neighbour 80 Hz or more away
// hardly reaches the decoder whatever its strength. The pitch may move a
// little as the skimmer follows the signal; the decoder always hears the
// same tone, so it never has to start afresh.
#include <array>
#include <complex>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/morse_decoder.h"

namespace vortane {

class SkimChannel {
public:
    static constexpr int32_t kRate = 10240;
    static constexpr int32_t kMaxChunk = 1024;  // samples per call to process()
    static constexpr double kCutoffHz = 40.0;
    static constexpr double kDecoderHz = 1000.0;  // the tone the decoder hears
    // Noise bandwidth of the channel (both sides of the pitch), Hz.
    static constexpr double kNoiseBandwidth = 80.9;

    SkimChannel();

    // Starts afresh on a signal at pitch_hz.
    void start(double pitch_hz);
    void set_pitch(double pitch_hz);
    double pitch() const { return pitch_; }

    // Decodes count (at most kMaxChunk) samples of the band.
    void process(const double* samples, int32_t count);
    void finish() { decoder_.finish(); }

    bool take(char& c) { return decoder_.take(c); }
    double wpm() const { return decoder_.wpm(); }
    bool receiving() const { return decoder_.receiving(); }
    // The key-down power in the channel (the mean power of its marks), in the band's
    // units squared: a tone of amplitude A gives A^2 / 4.
    double top_power() const { return top_; }

private:
    MorseDecoder decoder_;
    std::array<BiquadCoefficients, 3> lowpass_{};
    std::array<BiquadState, 3> re_{};
    std::array<BiquadState, 3> im_{};
    std::complex<double> down_{1.0, 0.0};
    std::complex<double> down_step_{1.0, 0.0};
    std::complex<double> up_{1.0, 0.0};
    std::complex<double> up_step_{1.0, 0.0};
    double pitch_ = 0.0;
    double smooth_ = 0.0;  // |channel|^2, smoothed over a few milliseconds
    double top_ = 0.0;
    std::array<double, kMaxChunk> out_{};
};

}  // namespace vortane
