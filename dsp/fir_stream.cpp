// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fir_stream.h"

#include "dsp/fir_kernels.h"

#include <algorithm>
#include <cstring>

namespace vortane {

namespace {

constexpr int32_t kMask = kHistoryLength - 1;
static_assert((kHistoryLength & kMask) == 0, "the history length must be a power of two");
static_assert(kHistoryLength >= kMaxTaps, "the history must hold the longest set's inputs");

int32_t valid_tap_count(int32_t tap_count) { return std::clamp(tap_count, int32_t{1}, kMaxTaps); }

}  // namespace

double fir_step(double x, const double* taps, int32_t tap_count, FirState& history) {
    const int32_t n = valid_tap_count(tap_count);
    history.fir_history[history.fir_write_pos] = x;
    double sum = 0.0;
    int32_t j = (history.fir_write_pos - (n - 1)) & kMask;
    for (int32_t i = 0; i < n; ++i) {
        sum = sum + history.fir_history[j] * taps[i];
        j = (j + 1) & kMask;
    }
    history.fir_write_pos = (history.fir_write_pos + 1) & kMask;
    history.fir_read_pos = (history.fir_write_pos + 1) & kMask;
    return sum;
}

namespace {

constexpr int32_t kChunk = 1024;  // outputs per pass over the linear history

// sums[n] = taps[0]*lin[n] + taps[1]*lin[n+1] + ... + taps[N-1]*lin[n+N-1], each
// sum formed in tap order exactly as fir_step forms it. Vector lanes hold
// neighbouring outputs, never parts of one sum, so the order is kept.
template <int Lanes, int Rows>
[[gnu::always_inline]] inline void fir_sums(const double* lin, const double* taps, int32_t tap_count,
                                            double* sums, int32_t count) {
    typedef double Vec __attribute__((vector_size(Lanes * sizeof(double))));
    constexpr int32_t kStep = Lanes * Rows;
    int32_t n = 0;
    for (; n + kStep <= count; n += kStep) {
        Vec acc[Rows];
        for (int r = 0; r < Rows; ++r) acc[r] = Vec{} + 0.0;
        for (int32_t i = 0; i < tap_count; ++i) {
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
        for (int32_t i = 0; i < tap_count; ++i) sum = sum + lin[n + i] * taps[i];
        sums[n] = sum;
    }
}

using fir_kernels::SumsFn;

__attribute__((target("avx512f"))) void fir_sums_avx512(const double* lin, const double* taps, int32_t tap_count,
                                                        double* sums, int32_t count) {
    fir_sums<8, 4>(lin, taps, tap_count, sums, count);
}

__attribute__((target("avx2"))) void fir_sums_avx2(const double* lin, const double* taps, int32_t tap_count,
                                                   double* sums, int32_t count) {
    fir_sums<4, 4>(lin, taps, tap_count, sums, count);
}

void fir_sums_baseline(const double* lin, const double* taps, int32_t tap_count, double* sums, int32_t count) {
    fir_sums<2, 4>(lin, taps, tap_count, sums, count);
}

SumsFn pick_sums() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return fir_sums_avx512;
    if (__builtin_cpu_supports("avx2")) return fir_sums_avx2;
    return fir_sums_baseline;
}

// Chosen once at load time, so the audio thread never runs the choice.
const SumsFn g_fir_sums = pick_sums();

// Copies the `count` samples that end just before slot `end` of the history
// (oldest first) into out.
void copy_from_history(const FirState& history, int32_t end, int32_t count, double* out) {
    const int32_t start = (end - count) & kMask;
    const int32_t first = std::min(count, kHistoryLength - start);
    std::memcpy(out, history.fir_history + start, first * sizeof(double));
    std::memcpy(out + first, history.fir_history, (count - first) * sizeof(double));
}

// Appends in[0..count-1] (count <= the history length) at the write position.
void append_to_history(FirState& history, const double* in, int32_t count) {
    const int32_t start = history.fir_write_pos;
    const int32_t first = std::min(count, kHistoryLength - start);
    std::memcpy(history.fir_history + start, in, first * sizeof(double));
    std::memcpy(history.fir_history, in + first, (count - first) * sizeof(double));
    history.fir_write_pos = (start + count) & kMask;
    history.fir_read_pos = (history.fir_write_pos + 1) & kMask;
}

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

void fir_block(const int32_t* input, int32_t* output, int32_t count, const double* taps, int32_t tap_count,
               FirState& history, const std::atomic<int32_t>& cw_width, double* unrounded) {
    const int32_t n_taps = valid_tap_count(tap_count);
    const int32_t held = n_taps - 1;  // samples of history one output needs besides its own
    // lin holds the samples the set reaches back to, oldest first, followed by
    // the new samples, so every output's inputs lie side by side.
    double lin[kMaxTaps - 1 + kChunk];
    double sums[kChunk];
    for (int32_t done = 0; done < count;) {
        const int32_t m = std::min(count - done, kChunk);
        copy_from_history(history, history.fir_write_pos, held, lin);
        for (int32_t k = 0; k < m; ++k) lin[held + k] = static_cast<double>(input[done + k]);

        g_fir_sums(lin, taps, n_taps, sums, m);

        for (int32_t k = 0; k < m; ++k) {
            double y = sums[k];
            if (narrow_cw_gain(cw_width.load(std::memory_order_relaxed))) y = y * 5.0;
            output[done + k] = static_cast<int32_t>(y);
            if (unrounded != nullptr) unrounded[done + k] = y;
        }

        // Leave the history exactly as m calls of fir_step would.
        append_to_history(history, lin + held, m);
        done += m;
    }
}

}  // namespace vortane
