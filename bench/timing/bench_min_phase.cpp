// SPDX-License-Identifier: GPL-3.0-or-later
// Time to design a minimum-phase set on the user-interface thread: the
// linear design plus its conversion, for the 200-tap sets and the longest
// Sharp set (CW 50).
#include <benchmark/benchmark.h>

#include "dsp/fir_design.h"
#include "dsp/min_phase.h"
#include "dsp/sharp_design.h"

namespace {

using namespace vortane;

void BM_MinPhaseCw400(benchmark::State& state) {
    for (auto _ : state) {
        Taps t{};
        design_filter(t.data(), kFilterLength, type_bandpass, win_hamming, 400, 800);
        make_minimum_phase(t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_MinPhaseCw400)->Unit(benchmark::kMillisecond);

void BM_MinPhaseSharpCw50(benchmark::State& state) {
    for (auto _ : state) {
        Taps t;
        design_sharp_bandpass(t, 575, 625);
        make_minimum_phase(t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_MinPhaseSharpCw50)->Unit(benchmark::kMillisecond);

}  // namespace
