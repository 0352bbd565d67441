// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gaps in a recorded tone: 5 ms spans whose level falls under 30 % of the
// tone's, as a lost or late buffer leaves them.
#include <cmath>
#include <cstddef>
#include <vector>

namespace vortane::bench {

struct Gaps {
    int count = 0;
    double seconds = 0.0;
};

// Counts over `frames` frames of `recorded` from `start`; `level` is the
// tone's RMS level.
inline Gaps count_gaps(const std::vector<float>& recorded, size_t start, size_t frames, double rate, double level) {
    const auto span = static_cast<size_t>(0.005 * rate);
    Gaps gaps;
    for (size_t at = start; at + span <= start + frames && at + span <= recorded.size(); at += span) {
        double sum = 0.0;
        for (size_t k = 0; k < span; ++k) sum += static_cast<double>(recorded[at + k]) * recorded[at + k];
        if (std::sqrt(sum / span) < 0.3 * level) {
            ++gaps.count;
            gaps.seconds += 0.005;
        }
    }
    return gaps;
}

}  // namespace vortane::bench
