#include "dsp/fir_stream.h"

#include "dsp/fir_kernels.h"

#include <algorithm>
#include <cstring>

namespace vortane {

double fir_step(double x, const double* taps, FirState& history) {
    history.fir_history[history.fir_write_pos] = x;
    double sum = 0.0;
    int32_t j = history.fir_read_pos;
    for (int32_t i = 0; i < kFilterLength; ++i) {
        sum = sum + history.fir_history[j] * taps[i];
        if (++j == kFilterLength) j = 0;
    }
    if (++history.fir_write_pos == kFilterLength) history.fir_write_pos = 0;
    if (++history.fir_read_pos == kFilterLength) history.fir_read_pos = 0;
    return sum;
}

namespace {

constexpr int32_t kHeld = kFilterLength - 1;  // samples of history one output needs besides its own
constexpr int32_t kChunk = 1024;  // outputs per pass over the linear history

// sums[n] = taps[0]*lin[n] + taps[1]*lin[n+1] + ... + taps[199]*lin[n+199], each
// sum formed in tap order exactly as fir_step forms it. Vector lanes hold
// neighbouring outputs, never parts of one sum, so the order is kept.
template <int Lanes, int Rows>
[[gnu::always_inline]] inline void fir_sums(const double* lin, const double* taps, double* sums,
                                            int32_t count) {
    typedef double Vec __attribute__((vector_size(Lanes * sizeof(double))));
    constexpr int32_t kStep = Lanes * Rows;
    int32_t n = 0;
    for (; n + kStep <= count; n += kStep) {
        Vec acc[Rows];
        for (int r = 0; r < Rows; ++r) acc[r] = Vec{} + 0.0;
        for (int32_t i = 0; i < kFilterLength; ++i) {
            const Vec t = Vec{} + taps[i];
            for (int r = 0; r < Rows; ++r) {
                Vec x;
                std::memcpy(&x, lin + n + r * Lanes + i, sizeof x);
                acc[r] = acc[r] + t * x;
            }
        }
        std::memcpy(sums + n, acc, sizeof acc);
    }
    for (; n < count; ++n) {
        double sum = 0.0;
        for (int32_t i = 0; i < kFilterLength; ++i) sum = sum + lin[n + i] * taps[i];
        sums[n] = sum;
    }
}

using fir_kernels::SumsFn;

__attribute__((target("avx512f"))) void fir_sums_avx512(const double* lin, const double* taps,
                                                        double* sums, int32_t count) {
    fir_sums<8, 4>(lin, taps, sums, count);
}

__attribute__((target("avx2"))) void fir_sums_avx2(const double* lin, const double* taps,
                                                   double* sums, int32_t count) {
    fir_sums<4, 4>(lin, taps, sums, count);
}

void fir_sums_baseline(const double* lin, const double* taps, double* sums, int32_t count) {
    fir_sums<2, 4>(lin, taps, sums, count);
}

SumsFn pick_sums() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return fir_sums_avx512;
    if (__builtin_cpu_supports("avx2")) return fir_sums_avx2;
    return fir_sums_baseline;
}

// Chosen once at load time, so the audio thread never runs the choice.
const SumsFn g_fir_sums = pick_sums();

}  // namespace

const fir_kernels::Kernel* fir_kernels::all(int32_t* count) {
    __builtin_cpu_init();
    static const Kernel kernels[] = {
        {"avx512f", fir_sums_avx512, __builtin_cpu_supports("avx512f") != 0},
        {"avx2", fir_sums_avx2, __builtin_cpu_supports("avx2") != 0},
        {"baseline", fir_sums_baseline, true},
    };
    *count = 3;
    return kernels;
}

void fir_block(const int32_t* input, int32_t* output, int32_t count, const double* taps,
               FirState& history, const std::atomic<int32_t>& cw_width) {
    // lin holds the 199 samples already in the history, oldest first, followed
    // by the new samples, so every output's 200 inputs lie side by side.
    double lin[kHeld + kChunk];
    double sums[kChunk];
    for (int32_t done = 0; done < count;) {
        const int32_t m = std::min(count - done, kChunk);
        int32_t j = history.fir_read_pos;
        for (int32_t k = 0; k < kHeld; ++k) {
            lin[k] = history.fir_history[j];
            if (++j == kFilterLength) j = 0;
        }
        for (int32_t k = 0; k < m; ++k) lin[kHeld + k] = static_cast<double>(input[done + k]);

        g_fir_sums(lin, taps, sums, m);

        for (int32_t k = 0; k < m; ++k) {
            double y = sums[k];
            if (narrow_cw_gain(cw_width.load(std::memory_order_relaxed))) y = y * 5.0;
            output[done + k] = static_cast<int32_t>(y);
        }

        // Leave the history exactly as m calls of fir_step would.
        for (int32_t k = 0; k < m; ++k) {
            history.fir_history[history.fir_write_pos] = lin[kHeld + k];
            if (++history.fir_write_pos == kFilterLength) history.fir_write_pos = 0;
        }
        history.fir_read_pos = history.fir_write_pos + 1 == kFilterLength ? 0 : history.fir_write_pos + 1;
        done += m;
    }
}

}  // namespace vortane
