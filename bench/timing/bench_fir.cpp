// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming FIR cost per sample: fir_block on 1024-sample blocks with the
// 200-tap window-method set and with longer sharp-length sets, against the
// plain scalar loop (fir_step per sample). All give the same results.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/fir_stream.h"
#include "dsp/sharp_design.h"

namespace vortane {
namespace {

constexpr int32_t kBlock = 1024;  // samples per block, as the stream delivers them

// A 400..800 Hz set of the given length: the 200-tap Hamming design, or a
// Kaiser-window set of any other length.
struct Setup {
    explicit Setup(int32_t tap_count) {
        if (tap_count == kFilterLength) {
            design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 400, 800);
        } else {
            design_sharp_bandpass(taps, 400, 800);
            const Taps designed = taps;
            taps.assign_zero(tap_count);
            for (int32_t i = 0; i < tap_count && i < designed.size(); ++i) taps[i] = designed[i];
        }
        std::mt19937 rng(1);
        std::uniform_int_distribution<int32_t> d(-32768, 32767);
        for (auto& x : input) x = d(rng);
    }
    Taps taps{};
    std::vector<int32_t> input = std::vector<int32_t>(kBlock);
    std::vector<int32_t> output = std::vector<int32_t>(kBlock);
    FirState fir;
    std::atomic<int32_t> cw_width{400};
};

void per_sample(benchmark::State& state) {
    state.counters["time_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The 200-tap path as the engine calls it (the set's length fixed at 200).
void BM_fir_block(benchmark::State& state) {
    Setup s(kFilterLength);
    for (auto _ : state) {
        fir_block(s.input.data(), s.output.data(), kBlock, s.taps.data(), s.fir, s.cw_width);
        benchmark::DoNotOptimize(s.output.data());
    }
    per_sample(state);
}
BENCHMARK(BM_fir_block);

// Any length, as the engine runs the installed set.
void BM_fir_block_taps(benchmark::State& state) {
    Setup s(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        fir_block(s.input.data(), s.output.data(), kBlock, s.taps.data(), s.taps.size(), s.fir, s.cw_width);
        benchmark::DoNotOptimize(s.output.data());
    }
    per_sample(state);
}
BENCHMARK(BM_fir_block_taps)->Arg(200)->Arg(371)->Arg(801)->Arg(887)->Arg(1001);

void BM_scalar_fir_step(benchmark::State& state) {
    Setup s(kFilterLength);
    for (auto _ : state) {
        for (int32_t n = 0; n < kBlock; ++n) {
            double y = fir_step(s.input[n], s.taps.data(), s.fir);
            if (narrow_cw_gain(s.cw_width.load(std::memory_order_relaxed))) y = y * 5.0;
            s.output[n] = static_cast<int32_t>(y);
        }
        benchmark::DoNotOptimize(s.output.data());
    }
    per_sample(state);
}
BENCHMARK(BM_scalar_fir_step);

}  // namespace
}  // namespace vortane
