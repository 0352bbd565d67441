// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/morse_code.h"

#include <string_view>

namespace vortane {

namespace {

// Finds the character for a dot-dash pattern by a linear search of a table, packing each written
// code into the pattern's bit form as it is compared.
struct Entry {
    char character;
    std::string_view code;
};

constexpr Entry kCode[] = {
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},
    {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'/', "-..-."},  {'=', "-...-"},  {'+', ".-.-."},
    {'-', "-....-"}, {'(', "-.--."},  {')', "-.--.-"}, {'\'', ".----."}, {':', "---..."}, {'"', ".-..-."},
    {'@', ".--.-."}, {'!', "-.-.--"}, {';', "-.-.-."},
};

constexpr MorsePattern encode(std::string_view code) {
    MorsePattern p;
    for (char c : code) {
        // The first element lands in bit 0: ".-" gives bits 2 and "-." bits 1, both with length 2.
        if (c == '-') p.bits |= 1u << p.length;
        ++p.length;
    }
    return p;
}

}  // namespace

char morse_character(MorsePattern pattern) {
    for (const Entry& e : kCode) {
        const MorsePattern p = encode(e.code);
        // The length must match too, since dots leave no bits: "." and ".." both have bits 0.
        if (p.length == pattern.length && p.bits == pattern.bits) return e.character;
    }
    // An empty pattern also ends here, as no code in the table has length 0.
    return 0;
}

}  // namespace vortane
