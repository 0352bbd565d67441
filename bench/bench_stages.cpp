// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the noise-fighting stages on one 1024-sample block: each stage on
// its own and all five together.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "dsp/stage_chain.h"

namespace vortane {
namespace {

constexpr int32_t kBlock = 1024;

// The fixed seed gives each benchmark the same samples: a sine of amplitude 10000 in noise of
// standard deviation 2000. The sine makes about 60.3 turns in a block (1024 * 0.37 / 2 pi), so its
// phase jumps wherever the block is repeated.
std::vector<double> input_block() {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<double> v(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) v[i] = 10000.0 * std::sin(0.37 * i) + noise(rng);
    return v;
}

void run_chain(benchmark::State& state, const std::function<void(StageChain&)>& enable) {
    StageChain chain;
    const int32_t notches[] = {500, 900, 1300, 2000};
    // Set for each benchmark, but the notches are switched on only where enable does so.
    chain.manual_notches().set_notches(notches, 4);
    enable(chain);
    const std::vector<double> in = input_block();
    std::vector<double> block(kBlock);
    // Past the switch-on fades.
    for (int i = 0; i < 4; ++i) {
        block = in;
        chain.process(block.data(), kBlock);
    }
    for (auto _ : state) {
        // process() overwrites its block, so without this copy the next pass would filter its own
        // output. The copy is timed too; both vectors hold kBlock values, so it allocates nothing.
        block = in;
        chain.process(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_notches(benchmark::State& s) { run_chain(s, [](StageChain& c) { c.manual_notches().set_enabled(true); }); }
void BM_auto_notch(benchmark::State& s) { run_chain(s, [](StageChain& c) { c.auto_notch().set_enabled(true); }); }
void BM_nr2(benchmark::State& s) { run_chain(s, [](StageChain& c) { c.nr2().set_enabled(true); }); }
void BM_apf(benchmark::State& s) { run_chain(s, [](StageChain& c) { c.apf().set_enabled(true); }); }
// The baseline: the block copy and the chain with nothing switched on by enable. Subtract it to
// get a stage's own cost.
void BM_all_off(benchmark::State& s) { run_chain(s, [](StageChain&) {}); }
void BM_all_on(benchmark::State& s) {
    run_chain(s, [](StageChain& c) {
        c.manual_notches().set_enabled(true);
        c.auto_notch().set_enabled(true);
        c.nr2().set_enabled(true);
        c.apf().set_enabled(true);
    });
}

// Times are per block: 10.24 us would be 10 ns a sample.
BENCHMARK(BM_notches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_auto_notch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nr2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_apf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_off)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_on)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vortane
