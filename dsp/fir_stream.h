// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Streaming FIR of 1..1024 taps over a circular history that carries over from
// block to block. With N taps, tap i multiplies the sample that came N - 1 - i
// steps before the newest one; each result is the sum over taps 0..N-1 in that
// order, held as a double, then truncated toward zero. The history always keeps
// the last 1024 samples, whatever the length of the set in use, so a set of any
// length sees the true past input from its first block on.
#include <atomic>
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

inline constexpr int32_t kHistoryLength = kMaxTaps;  // a power of two: positions wrap by masking

// The filter's history. Set once and never reset: Start, Stop and a change of
// filter leave it alone.
struct FirState {
    double fir_history[kHistoryLength] = {};
    int32_t fir_write_pos = 0;  // slot that receives the next sample
    int32_t fir_read_pos = 1;   // always (fir_write_pos + 1) % 1024: the oldest sample once the next is stored
};

// Stores x, returns the filtered value for it with tap_count taps (clamped to
// 1..1024) and advances both positions.
double fir_step(double x, const double* taps, int32_t tap_count, FirState& history);

// The same with a set of 200 taps.
inline double fir_step(double x, const double* taps, FirState& history) {
    return fir_step(x, taps, kFilterLength, history);
}

// Narrow-CW gain: a CW width from 1 to 599 Hz multiplies each result by 5.
inline bool narrow_cw_gain(int32_t cw_width) { return cw_width > 0 && cw_width < 600; }

// Filters input[0..count-1] into output[0..count-1] (nothing for count <= 0)
// with tap_count taps (clamped to 1..1024). cw_width is read afresh for every
// sample. Gives exactly the results of fir_step sample by sample, computing
// several outputs side by side. Where unrounded is given it receives each
// result before truncation (the stages after the filter take those, so a
// quiet passage they lift does not bring its rounding up with it).
void fir_block(const int32_t* input, int32_t* output, int32_t count, const double* taps, int32_t tap_count,
               FirState& history, const std::atomic<int32_t>& cw_width, double* unrounded = nullptr);

// The same with a set of 200 taps.
inline void fir_block(const int32_t* input, int32_t* output, int32_t count, const double* taps,
                      FirState& history, const std::atomic<int32_t>& cw_width) {
    fir_block(input, output, count, taps, kFilterLength, history, cw_width);
}

}  // namespace vortane
