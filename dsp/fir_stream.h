#pragma once
// Streaming 200-tap FIR over a circular history that carries over from block
// to block. Tap i multiplies the sample that came 199 - i steps before the
// newest one; each result is the sum over taps 0..199 in that order, held as a
// double, then truncated toward zero.
#include <atomic>
#include <cstdint>

#include "dsp/filter_taps.h"

namespace vortane {

// The filter's history. Set once and never reset: Start, Stop and a change of
// filter leave it alone.
struct FirState {
    double fir_history[kFilterLength] = {};
    int32_t fir_write_pos = 0;  // slot that receives the next sample
    int32_t fir_read_pos = 1;   // always (fir_write_pos + 1) % 200: the oldest sample once the next is stored
};

// Stores x, returns the filtered value for it and advances both positions.
double fir_step(double x, const double* taps, FirState& history);

// Narrow-CW gain: a CW width from 1 to 599 Hz multiplies each result by 5.
inline bool narrow_cw_gain(int32_t cw_width) { return cw_width > 0 && cw_width < 600; }

// Filters input[0..count-1] into output[0..count-1] (nothing for count <= 0).
// cw_width is read afresh for every sample. Gives exactly the results of
// fir_step sample by sample, computing several outputs side by side.
void fir_block(const int32_t* input, int32_t* output, int32_t count, const double* taps,
               FirState& history, const std::atomic<int32_t>& cw_width);

}  // namespace vortane
