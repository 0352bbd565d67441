// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fir_switch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vortane {

namespace {

constexpr int32_t kFadeChunk = 256;  // outputs of the old set per pass

// Weight of the new set at fade sample i: rises from near 0 to near 1.
double fade_weight(int32_t i) {
    // The half-sample offset makes the weights symmetric: those at i and 255 - i add up to 1, and
    // i = 0 gives about 0.00001.
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / kTapFadeLength);
}

}  // namespace

void fir_block_switched(const int32_t* input, int32_t* output, int32_t count, const Taps& taps, bool fresh,
                        FirState& history, FirSwitch& sw, const std::atomic<int32_t>& cw_width,
                        double* unrounded) {
    if (fresh) {
        // A set arriving during a fade leaves from, its history and the progress alone, since
        // restarting would make the output jump.
        if (!sw.fading && (taps.minimum_phase() || sw.in_use.minimum_phase())) {
            sw.from = sw.in_use;
            // Copied before fir_block below appends this block; otherwise the old set would filter
            // the same input twice.
            sw.from_history = history;
            sw.faded = 0;
            sw.fading = true;
        }
        sw.in_use = taps;
    }
    fir_block(input, output, count, taps.data(), taps.size(), history, cw_width, unrounded);
    int32_t old_output[kFadeChunk];
    double old_unrounded[kFadeChunk];
    for (int32_t done = 0; sw.fading && done < count;) {
        // With blocks of 100 samples the fade takes passes of 100, 100 and 56; outputs after its
        // end stay purely the new set's.
        const int32_t m = std::min({count - done, kFadeChunk, kTapFadeLength - sw.faded});
        // Reads input again after output has been written, so the two must not overlap during a
        // fade.
        fir_block(input + done, old_output, m, sw.from.data(), sw.from.size(), sw.from_history, cw_width,
                  old_unrounded);
        for (int32_t k = 0; k < m; ++k) {
            const double old_value = old_output[k];
            const double g = fade_weight(sw.faded + k);
            output[done + k] = static_cast<int32_t>(old_value + g * (output[done + k] - old_value));
            if (unrounded != nullptr) {
                unrounded[done + k] = old_unrounded[k] + g * (unrounded[done + k] - old_unrounded[k]);
            }
        }
        sw.faded += m;
        done += m;
        sw.fading = sw.faded < kTapFadeLength;
    }
}

}  // namespace vortane
