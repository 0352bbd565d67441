// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band-pass FIR across changes of set. A change between linear-phase sets
// takes effect at the block's start, as fir_block does. A change to or from a
// minimum-phase set moves the filter's delay by several milliseconds, which a
// hard switch turns into a click on a steady tone: there the old set keeps
// running on a copy of the history and the output crossfades from its result
// to the new set's over kTapFadeLength samples (a raised cosine). Allocation-free.
#include <atomic>
#include <cstdint>

#include "dsp/filter_taps.h"
#include "dsp/fir_stream.h"

namespace vortane {

inline constexpr int32_t kTapFadeLength = 256;  // samples: 25 ms at 10240 per second

// Audio-thread state of the switching: the set in use and the fade in progress.
struct FirSwitch {
    Taps in_use;             // the set the last block ran with
    Taps from;               // the set being faded out
    FirState from_history;   // its history, fed the same input
    int32_t faded = 0;       // samples of the fade done
    bool fading = false;
};

// Filters input[0..count-1] into output with taps, as fir_block does; `fresh`
// says taps is newly taken. A new set that arrives during a fade replaces the
// set faded in, and the fade runs on to its end. unrounded (may be null)
// receives the results before truncation, faded the same way.
void fir_block_switched(const int32_t* input, int32_t* output, int32_t count, const Taps& taps, bool fresh,
                        FirState& history, FirSwitch& sw, const std::atomic<int32_t>& cw_width,
                        double* unrounded = nullptr);

}  // namespace vortane
