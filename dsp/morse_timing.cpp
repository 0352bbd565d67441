// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/morse_timing.h"

#include <algorithm>
#include <cmath>

namespace vortane {

namespace {

constexpr double kCharGapDots = 2.0;  // between the element gap (1) and the character gap (3)
constexpr double kWordGapDots = 5.0;  // between the character gap (3) and the word gap (7)
constexpr double kDashDots = 2.0;     // between a dot (1) and a dash (3)
constexpr double kMaxStep = 1.18;     // the most the dot length changes at one mark

}  // namespace

void MorseTiming::learn(double seconds) {
    marks_[static_cast<size_t>(mark_count_ % kHistory)] = seconds;
    ++mark_count_;
    const int32_t n = std::min(mark_count_, kHistory);
    // A few values: sorted by insertion.
    std::array<double, kHistory> sorted{};
    for (int32_t i = 0; i < n; ++i) {
        const double v = marks_[static_cast<size_t>(i)];
        int32_t j = i;
        for (; j > 0 && sorted[static_cast<size_t>(j - 1)] > v; --j) sorted[static_cast<size_t>(j)] = sorted[static_cast<size_t>(j - 1)];
        sorted[static_cast<size_t>(j)] = v;
    }

    // The widest ratio between neighbouring lengths splits dots from dashes;
    // a ratio under 1.8 means that all are of one kind.
    int32_t split = 0;
    double widest = 1.8;
    for (int32_t i = 1; i < n; ++i) {
        const double ratio = sorted[static_cast<size_t>(i)] / sorted[static_cast<size_t>(i - 1)];
        if (ratio > widest) {
            widest = ratio;
            split = i;
        }
    }
    double dot = dot_;
    if (split > 0) {
        double sum = 0.0;
        for (int32_t i = 0; i < split; ++i) sum += sorted[static_cast<size_t>(i)];
        for (int32_t i = split; i < n; ++i) sum += sorted[static_cast<size_t>(i)] / 3.0;
        dot = sum / n;
    } else if (n >= 4) {
        // All alike: dots or dashes, whichever the current dot length is nearer.
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i) sum += sorted[static_cast<size_t>(i)];
        const double mean = sum / n;
        dot = mean < std::sqrt(3.0) * dot_ ? mean : mean / 3.0;
    }
    // At most a sixth faster or slower per mark: a burst of noise cannot drag
    // the speed (and with it the detector's window) far before real marks return.
    dot_ = std::clamp(std::clamp(dot, dot_ / kMaxStep, dot_ * kMaxStep), 1.2 / kMaxWpm, 1.2 / kMinWpm);
}

void MorseTiming::mark(double seconds, double gap_before) {
    const bool element_gap = gap_before > 0.0 && gap_before < kCharGapDots * dot_;
    learn(element_gap ? std::max(seconds + gap_before - dot_, 0.3 * dot_) : seconds);
    if (pattern_.length >= kMaxMorseElements) {
        overlong_ = true;
        return;
    }
    if (seconds >= kDashDots * dot_) pattern_.bits |= 1u << pattern_.length;
    ++pattern_.length;
}

int32_t MorseTiming::space(double seconds, char out[2]) {
    int32_t count = 0;
    if (pattern_.length > 0 && seconds >= kCharGapDots * dot_) {
        const char c = overlong_ ? 0 : morse_character(pattern_);
        if (c != 0) {
            out[count++] = c;
            char_since_word_ = true;
        }
        drop_pattern();
    }
    if (pattern_.length == 0 && char_since_word_ && seconds >= kWordGapDots * dot_) {
        out[count++] = ' ';
        char_since_word_ = false;
    }
    return count;
}

}  // namespace vortane
