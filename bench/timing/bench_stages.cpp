// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the stages on one 1024-sample block: each stage on its own and all
// of them together (input stage, stages after the band-pass, stereo output),
// in the CW mode (the APF runs, the auto notch not) and outside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "dsp/stage_chain.h"

namespace vortane {
namespace {

// Times the stage chain block by block, with one benchmark for each set of stages. A benchmark
// only names its stages and the mode; run_chain builds a new StageChain, configures it, switches
// the stages on and repeats the same block through the input stages, the main stages and the
// stereo output. The chain lives through the whole run, so filter and fade state carries over from
// block to block as it would in a stream. The sample data comes from input_block and is the same
// for each benchmark, which keeps the figures comparable.
constexpr int32_t kBlock = 1024;

// The fixed seed makes the noise repeatable from run to run. The tone advances 0.37 radians a
// sample, a period of about 17 samples.
std::vector<double> input_block() {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<double> v(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) v[i] = 10000.0 * std::sin(0.37 * i) + noise(rng);
    return v;
}

void run_chain(benchmark::State& state, std::initializer_list<StageId> ids, bool cw = false) {
    StageChain chain;
    const int32_t notches[] = {500, 900, 1300, 2000};
    chain.manual_notches().set_notches(notches, 4);
    chain.set_cw_mode(cw);
    for (StageId id : ids) chain.set_enabled(id, true);
    const std::vector<double> in = input_block();
    std::vector<double> block(kBlock), left(kBlock), right(kBlock);
    auto one_block = [&] {
        // The stages get only this one buffer and work in place, so it is refilled each time;
        // otherwise a pass would process the previous pass's output. The copy is part of the
        // measured time.
        block = in;
        if (chain.input_active()) chain.process_input(block.data(), kBlock);
        if (chain.any_active()) chain.process(block.data(), kBlock);
        chain.process_stereo(block.data(), left.data(), right.data(), kBlock);
    };
    // Four blocks are 4096 samples, run outside the timed loop on the same chain.
    for (int i = 0; i < 4; ++i) one_block();  // past the switch-on fades
    for (auto _ : state) {
        one_block();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}

void BM_blanker(benchmark::State& s) { run_chain(s, {StageId::nb}); }
void BM_notches(benchmark::State& s) { run_chain(s, {StageId::notch}); }
void BM_auto_notch(benchmark::State& s) { run_chain(s, {StageId::auto_notch}); }
void BM_nr2(benchmark::State& s) { run_chain(s, {StageId::nr2}); }
void BM_apf(benchmark::State& s) { run_chain(s, {StageId::apf}, true); }
void BM_agc(benchmark::State& s) { run_chain(s, {StageId::agc}); }
void BM_binaural(benchmark::State& s) { run_chain(s, {StageId::binaural}); }
// The baseline: with no stage switched on, what remains is the copy, the two activity queries and
// process_stereo, which is called unconditionally.
void BM_all_off(benchmark::State& s) { run_chain(s, {}); }
void BM_all_on_ssb(benchmark::State& s) {
    run_chain(s, {StageId::nb, StageId::notch, StageId::auto_notch, StageId::nr2, StageId::agc,
                  StageId::binaural});
}
void BM_all_on_cw(benchmark::State& s) {
    run_chain(s, {StageId::nb, StageId::notch, StageId::nr2, StageId::apf, StageId::agc,
                  StageId::binaural},
              true);
}

BENCHMARK(BM_blanker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_notches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_auto_notch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nr2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_apf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_agc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_binaural)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_off)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_on_ssb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_on_cw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vortane
