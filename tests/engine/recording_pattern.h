// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording whose every frame is known: frame n is heard as heard_at(n)
// and came in as input_at(n), so a file of it can be checked sample by
// sample without keeping what was fed.
#include <cstdint>
#include <vector>

#include "engine/processing_state.h"
#include "engine/signal_path.h"

namespace vortane::test {

inline int16_t heard_at(int64_t n) { return static_cast<int16_t>((n * 7919) % 60001 - 30000); }
inline int16_t input_at(int64_t n) { return static_cast<int16_t>((n * 104729) % 50001 - 25000); }

// One block from frame `first` on: heard as the path's interleaved output,
// the input as the stream's interleaved pair with the heard channel on the right.
struct PatternBlock {
    std::vector<int16_t> heard = std::vector<int16_t>(2 * kBlockLength);
    std::vector<int16_t> input = std::vector<int16_t>(2 * kBlockLength);
    void fill(int64_t first) {
        for (int32_t k = 0; k < kBlockLength; ++k) {
            heard[2 * k] = heard[2 * k + 1] = heard_at(first + k);
            input[2 * k] = 0;
            input[2 * k + kRightChannel] = input_at(first + k);
        }
    }
};

}  // namespace vortane::test
