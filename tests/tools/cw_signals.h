// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test signals for the CW listening options, made by real generators: keyed
// Morse from ebook2cw, white noise and tones from sox; scaled and mixed here
// to an exact signal-to-noise ratio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/sound_test_files.h"

namespace vortane::test {

inline constexpr int kCwRate = 10240;

inline void run_shell(const std::string& cmd) {
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Mono samples (16-bit scale) of a file sox or ebook2cw made.
inline std::vector<double> mono(const std::string& path) {
    const Sound s = read_sound(path);
    EXPECT_EQ(s.rate, kCwRate);
    std::vector<double> out(static_cast<size_t>(s.frames()));
    for (int64_t k = 0; k < s.frames(); ++k) out[static_cast<size_t>(k)] = s.at(k, 0);
    return out;
}

inline double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Keyed text from ebook2cw (|wN in the text changes the speed), after a
// second of silence, key-down amplitude `peak` in 16-bit units.
inline std::vector<double> keyed(const ScratchDir& dir, const std::string& text, int wpm, int hz, double peak) {
    write_text(dir.file("text.txt"), "|S1000 " + text + "\n");
    run_shell("cd '" + dir.path().string() + "' && ebook2cw -w " + std::to_string(wpm) + " -f " + std::to_string(hz) +
              " -s 10240 -O -o keyed < text.txt >/dev/null 2>&1 && sox -D keyed0000.ogg -b 16 keyed.wav norm -1");
    std::vector<double> x = mono(dir.file("keyed.wav"));
    double top = 0.0;
    for (double v : x) top = std::max(top, std::abs(v));
    for (double& v : x) v *= peak / top;
    return x;
}

// sox's white noise (flat over 0..5120 Hz, a fixed seed) of the given RMS.
inline std::vector<double> white_noise(const ScratchDir& dir, double seconds, double rms_wanted) {
    run_shell("sox -D -R -n -r 10240 -c 1 -b 32 -e floating-point '" + dir.file("noise.wav") + "' synth " +
              std::to_string(seconds) + " whitenoise vol 0.5");
    std::vector<double> x = mono(dir.file("noise.wav"));
    const double g = rms_wanted / rms(x);
    for (double& v : x) v *= g;
    return x;
}

// Noise RMS over the whole band for a tone of amplitude `peak` to stand
// snr_db above the noise in `bandwidth` Hz.
inline double noise_rms_for(double peak, double snr_db, double bandwidth) {
    return peak / std::sqrt(2.0) * std::sqrt(kCwRate / 2.0 / bandwidth) / std::pow(10.0, snr_db / 20.0);
}

// a + b (the longer length; the shorter padded with silence), written as 16-bit.
inline void write_mix(const std::string& path, const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<int16_t> out(std::max(a.size(), b.size()));
    for (size_t k = 0; k < out.size(); ++k) {
        const double v = (k < a.size() ? a[k] : 0.0) + (k < b.size() ? b[k] : 0.0);
        out[k] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    write_sound16(path, kCwRate, 1, out);
}

}  // namespace vortane::test
