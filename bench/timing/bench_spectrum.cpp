// SPDX-License-Identifier: GPL-3.0-or-later
// Per-block cost of the spectrum on the audio thread: analysis and smoothing
// of one block, and drawing one picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "spectrum/spectrum_analysis.h"
#include "spectrum/spectrum_picture.h"

namespace {

using namespace vortane;

constexpr int32_t kBlocks = 16;

// Receiver-like audio: band noise with two CW tones, 16-bit range.
std::vector<int32_t> receiver_audio(int32_t blocks) {
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 1500.0);
    std::vector<int32_t> out(static_cast<size_t>(blocks) * kAnalysisLength);
    const double pi = 4.0 * std::atan(1.0);
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / 10240.0;
        const double v = noise(rng) + 6000.0 * std::sin(2.0 * pi * 700.0 * t) + 2500.0 * std::sin(2.0 * pi * 1733.0 * t);
        out[n] = static_cast<int32_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

void BM_AnalyseBlock(benchmark::State& state) {
    auto s = std::make_unique<SpectrumAnalysis>();
    if (!spectrum_init(*s)) {
        state.SkipWithError("FFTW could not prepare the plan");
        return;
    }
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    std::vector<int32_t> blocks(static_cast<size_t>(kBlocks) * kAnalysisLength);
    for (int32_t& v : blocks) v = sample(rng);

    int32_t b = 0;
    for (auto _ : state) {
        std::memcpy(s->spectrum_input, &blocks[static_cast<size_t>(b) * kAnalysisLength], sizeof(s->spectrum_input));
        spectrum_compute(*s);
        spectrum_average(*s, 8);
        benchmark::DoNotOptimize(s->spectrum_avg);
        b = (b + 1) % kBlocks;
    }
}
BENCHMARK(BM_AnalyseBlock)->Unit(benchmark::kMicrosecond);

// The smoothed spectrum the display shows after a few seconds of receiver audio.
std::vector<int32_t> realistic_spectrum() {
    auto s = std::make_unique<SpectrumAnalysis>();
    std::vector<int32_t> avg(kAnalysisBins, 0);
    if (!spectrum_init(*s)) return avg;
    const std::vector<int32_t> audio = receiver_audio(30);
    for (int32_t b = 0; b < 30; ++b) {
        std::memcpy(s->spectrum_input, &audio[static_cast<size_t>(b) * kAnalysisLength], sizeof(s->spectrum_input));
        spectrum_compute(*s);
        spectrum_average(*s, 8);
    }
    std::copy(std::begin(s->spectrum_avg), std::end(s->spectrum_avg), avg.begin());
    return avg;
}

void draw_loop(benchmark::State& state, const std::vector<int32_t>& values, bool clipped) {
    SpectrumPicture pic;
    SpectrumMarks marks;
    marks.clipped = clipped;
    marks.show_edges = true;
    marks.edge_low = 500;
    marks.edge_high = 900;
    for (auto _ : state) {
        spectrum_draw(values.data(), 1, kAnalysisBins, marks, pic);
        benchmark::DoNotOptimize(pic.pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_DrawRealistic(benchmark::State& state) {
    const std::vector<int32_t> values = realistic_spectrum();
    draw_loop(state, values, false);
}
BENCHMARK(BM_DrawRealistic)->Unit(benchmark::kMicrosecond);

// Worst case: every join spans the full height and beyond (full-scale
// peaks next to silence), so every segment crosses the whole picture.
void BM_DrawWorstCase(benchmark::State& state) {
    std::vector<int32_t> values(kAnalysisBins);
    for (int32_t i = 0; i < kAnalysisBins; ++i) values[static_cast<size_t>(i)] = i % 2 == 0 ? 32767 * 512 : 0;
    draw_loop(state, values, true);
}
BENCHMARK(BM_DrawWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
