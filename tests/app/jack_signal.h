// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signals for the probe and the conversions the program applies on JACK: a
// 16-bit v is played as v / 32768, which the stream reads back as exactly v,
// and the stream's 16-bit output comes back as v / 32768.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vortane::test {

inline float probe_float(int16_t v) { return static_cast<float>(v) / 32768.0f; }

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
