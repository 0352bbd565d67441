// SPDX-License-Identifier: GPL-3.0-or-later
// The whole audio callback for one block of 1024 frames (100 ms of audio):
// spectrum analysis and smoothing, the drawing of the picture, the 200-tap
// filter and the output. The stream falls behind unless this stays far below
// 100 ms; the aim is 1 ms or less.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/signal_path.h"
#include "dsp/fir_design.h"

namespace vortane {
namespace {

constexpr int kDistinctBlocks = 8;  // the input changes from block to block, as on air

void BM_audio_callback(benchmark::State& state) {
    ProcessingState shared;
    auto path = std::make_unique<SignalPath>(shared);
    if (!spectrum_init(path->spectrum)) {
        state.SkipWithError("spectrum_init failed");
        return;
    }
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 400, 800);
    shared.active_taps.install(taps);
    shared.cw_width = 400;
    shared.filter_mode = mode_cw;
    shared.edge_low = 400;
    shared.edge_high = 800;

    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<std::vector<int16_t>> inputs(kDistinctBlocks, std::vector<int16_t>(2 * kBlockLength));
    for (auto& block : inputs) {
        for (auto& s : block) s = static_cast<int16_t>(d(rng));
    }
    std::vector<int16_t> output(2 * kBlockLength);

    size_t n = 0;
    for (auto _ : state) {
        audio_callback(inputs[n].data(), output.data(), kBlockLength, *path);
        benchmark::DoNotOptimize(output.data());
        n = (n + 1) % kDistinctBlocks;
    }
}
BENCHMARK(BM_audio_callback)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vortane
