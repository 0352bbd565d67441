// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vectorised inner loops behind fir_block, one per instruction set, for
// tests that check each against the plain sum (only one runs on a given CPU).
#include <cstdint>

namespace vortane::fir_kernels {

// sums[n] = lin[n]*taps[0] + ... + lin[n+tap_count-1]*taps[tap_count-1], summed
// in tap order; tap_count >= 1.
using SumsFn = void (*)(const double* lin, const double* taps, int32_t tap_count, double* sums, int32_t count);

struct Kernel {
    const char* name;
    SumsFn fn;
    bool supported;  // the CPU can run it
};

// Every kernel, widest first.
const Kernel* all(int32_t* count);

}  // namespace vortane::fir_kernels
