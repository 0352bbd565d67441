// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks a recording of the running filter against the coefficient sets the
// window installed one after the other: each output sample must be the FIR of
// the input with one set of the list (with the narrow-CW gain either on or
// off, as cw_width is read per sample), the sets in use only move forward
// through the list, and a change of set only falls on a block boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/filter_taps.h"

namespace vortane::test {

// One output sample of the path with one set: the FIR over input[0..n]
// (zeros before the start), times 5 with the gain, truncated and saturated.
int32_t reference_sample(const std::vector<int16_t>& input, size_t n, const Taps& taps, bool gain);

struct TimelineCheck {
    std::string failure;            // empty when the recording follows the list
    size_t sets_used = 0;           // distinct sets seen in the output
    size_t switches = 0;            // changes of set in the output
    size_t last_set = 0;            // index of the set in use at the end
    size_t samples_checked = 0;
};

// output[n + delay] must follow input[n] as above for n < input.size() (where
// recorded). block is the stream's buffer length in frames.
TimelineCheck follow_timeline(const std::vector<int16_t>& input, const std::vector<int>& output, size_t delay,
                              const std::vector<Taps>& sets, int block);

}  // namespace vortane::test
