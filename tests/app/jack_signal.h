// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signals for the probe and the conversions PortAudio applies on JACK: the
// probe plays floats that the stream reads as exactly the 16-bit values
// meant, and the stream's 16-bit output comes back as v / 32768.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vortane::test {

// Half a step away from zero: PortAudio's conversion to 16 bits (x * 32767,
// cut toward zero) gives back v, well clear of rounding.
inline float probe_float(int16_t v) {
    const float half = v > 0 ? 0.5f : v < 0 ? -0.5f : 0.0f;
    return (static_cast<float>(v) + half) / 32767.0f;
}

inline std::vector<float> probe_floats(const std::vector<int16_t>& samples) {
    std::vector<float> out;
    out.reserve(samples.size());
    for (const int16_t v : samples) out.push_back(probe_float(v));
    return out;
}

inline std::vector<int> recorded_ints(const std::vector<float>& samples) {
    std::vector<int> out;
    out.reserve(samples.size());
    for (const float x : samples) out.push_back(static_cast<int>(std::lround(x * 32768.0f)));
    return out;
}

// White noise of the given peak level.
inline std::vector<int16_t> noise(size_t frames, int level, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-level, level);
    std::vector<int16_t> out(frames);
    for (int16_t& v : out) v = static_cast<int16_t>(value(random));
    return out;
}

}  // namespace vortane::test
