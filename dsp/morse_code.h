// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The international Morse code: a pattern of dots and dashes to its character.
#include <cstdint>

namespace vortane {

// A pattern of up to kMaxMorseElements elements, the first in the lowest bit
// (1 = dash), with its element count.
struct MorsePattern {
    uint32_t bits = 0;
    int32_t length = 0;
};

inline constexpr int32_t kMaxMorseElements = 7;

// The character the pattern stands for, or 0 for none. Letters come as
// capitals; procedural signs are not decoded.
char morse_character(MorsePattern pattern);

}  // namespace vortane
