// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns key-down (mark) and key-up (space) times into characters, learning
// the speed from the marks themselves (5..50 words per minute, PARIS timing:
// a dot is 1.2 s / WPM, a dash three dots, the gap between characters three
// dots and between words seven).
//
// The speed comes from the recent marks: they are split into a short group
// (dots) and a long group (dashes) at the widest gap between their lengths,
// so that a change of speed is taken over within a few characters whichever
// way it goes; a run of marks all of one kind keeps the dot length it has.
#include <array>
#include <cstdint>

#include "dsp/morse_code.h"

namespace vortane {

class MorseTiming {
public:
    static constexpr double kMinWpm = 5.0;
    static constexpr double kMaxWpm = 50.0;
    static constexpr double kStartWpm = 20.0;

    // A finished mark of `seconds`, and the gap before it (negative: none
    // known). A detector's threshold lengthens marks by as much as it
    // shortens gaps; a mark right after an element gap (one dot) is learnt
    // as mark + gap - dot, which that bias leaves alone.
    void mark(double seconds, double gap_before = -1.0);

    // The key has been up for `seconds` so far (called as the space grows).
    // Returns the characters that this completes: up to two, a character and
    // a word space, written to out; unknown patterns give nothing.
    int32_t space(double seconds, char out[2]);

    // Forgets the pattern in progress (the signal was lost).
    void drop_pattern() { pattern_ = {}; overlong_ = false; }

    int32_t elements() const { return pattern_.length; }  // marks in the character in progress
    double dot_seconds() const { return dot_; }
    double wpm() const { return 1.2 / dot_; }

private:
    void learn(double seconds);


    static constexpr int32_t kHistory = 8;
    std::array<double, kHistory> marks_{};
    int32_t mark_count_ = 0;
    double dot_ = 1.2 / kStartWpm;
    MorsePattern pattern_;
    bool overlong_ = false;       // more elements than any character has
    bool char_since_word_ = false;
};

}  // namespace vortane
