// Streaming FIR cost per sample: fir_block on 1024-sample blocks against the
// plain scalar loop (fir_step per sample). Both give the same results.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/fir_stream.h"

namespace vortane {
namespace {

constexpr int32_t kBlock = 1024;  // samples per block, as the stream delivers them

struct Setup {
    Setup() {
        design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 400, 800);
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

void BM_fir_block(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        fir_block(s.input.data(), s.output.data(), kBlock, s.taps.data(), s.fir, s.cw_width);
        benchmark::DoNotOptimize(s.output.data());
    }
    per_sample(state);
}
BENCHMARK(BM_fir_block);

void BM_scalar_fir_step(benchmark::State& state) {
    Setup s;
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
