#pragma once
// The vectorised inner loops behind fir_block, one per instruction set, for
// tests that check each against the plain sum (only one runs on a given CPU).
#include <cstdint>

namespace vortane::fir_kernels {

// sums[n] = lin[n]*taps[0] + ... + lin[n+199]*taps[199], summed in tap order.
using SumsFn = void (*)(const double* lin, const double* taps, double* sums, int32_t count);

struct Kernel {
    const char* name;
    SumsFn fn;
    bool supported;  // the CPU can run it
};

// Every kernel, widest first.
const Kernel* all(int32_t* count);

}  // namespace vortane::fir_kernels
