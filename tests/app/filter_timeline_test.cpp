// SPDX-License-Identifier: GPL-3.0-or-later
// The soak's check of a recording against a list of sets, on outputs made by
// the real streaming FIR: it accepts what the path does and catches a set
// that changes within a block, sets out of order, a wrong delay and a single
// wrong sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/fir_stream.h"
#include "tests/app/filter_timeline.h"
#include "tests/app/jack_signal.h"

namespace vortane::test {
namespace {

constexpr int kBlock = 128;

std::vector<Taps> three_sets() {
    std::vector<Taps> sets(3);
    design_filter(sets[0].data(), kFilterLength, type_bandpass, win_blackman, 400, 800);
    design_filter(sets[1].data(), kFilterLength, type_bandpass, win_blackman, 300, 2400);
    design_filter(sets[2].data(), kFilterLength, type_bandpass, win_blackman, 575, 625);
    return sets;
}

// The path's output, delay frames late: set plan[b] filters block b (at
// blocks of kBlock starting at input sample phase).
std::vector<int> path_output(const std::vector<int16_t>& input, const std::vector<Taps>& sets,
                             const std::vector<int>& plan, int phase, size_t delay) {
    std::vector<int> out(delay, 0);
    FirState fir;
    std::atomic<int32_t> cw_width{0};
    std::vector<int32_t> x(input.begin(), input.end());
    std::vector<int32_t> y(input.size());
    size_t at = 0;
    size_t block = 0;
    while (at < input.size()) {
        const size_t whole = std::min<size_t>(kBlock, input.size() - at);
        const size_t count = at == 0 && phase > 0 ? static_cast<size_t>(phase) : whole;
        const Taps& taps = sets[static_cast<size_t>(plan[std::min(block, plan.size() - 1)])];
        fir_block(x.data() + at, y.data() + at, static_cast<int32_t>(count), taps.data(), taps.size(), fir, cw_width);
        at += count;
        ++block;
    }
    for (const int32_t v : y) out.push_back(std::clamp<int32_t>(v, -32768, 32767));
    return out;
}

TEST(FilterTimeline, FollowsTheRealFilterAndCatchesEachKindOfFault) {
    const std::vector<int16_t> input = noise(40 * kBlock, 3000, 3);
    const std::vector<Taps> sets = three_sets();
    const std::vector<int> plan{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};  // set 1 after block 3, set 2 after block 9
    const std::vector<int> good = path_output(input, sets, plan, 50, 300);

    const TimelineCheck ok = follow_timeline(input, good, 300, sets, kBlock);
    EXPECT_EQ(ok.failure, "");
    EXPECT_EQ(ok.switches, 2u);
    EXPECT_EQ(ok.last_set, 2u);
    EXPECT_EQ(ok.samples_checked, input.size());

    // A set that skips ahead is fine: the audio thread takes the newest.
    EXPECT_EQ(follow_timeline(input, path_output(input, sets, {0, 0, 2}, 50, 300), 300, sets, kBlock).failure, "");

    struct Fault {
        const char* what;
        std::vector<int> output;
        size_t delay;
    };
    std::vector<int> one_wrong = good;
    one_wrong[300 + 2000] += 1;
    std::vector<int> mid_block = path_output(input, sets, {0, 0, 0, 0, 1}, 50, 300);
    // The second change comes 64 frames off the block grid of the first.
    const std::vector<int> late = path_output(input, sets, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 50 + 64, 300);
    std::copy(late.begin() + 300 + 50 + 6 * kBlock, late.end(), mid_block.begin() + 300 + 50 + 6 * kBlock);
    const std::vector<Fault> faults{
        {"one sample off", one_wrong, 300},
        {"delay off by one", good, 301},
        {"sets out of order", path_output(input, sets, {0, 0, 2, 2, 1}, 50, 300), 300},
        {"changes off the block grid", mid_block, 300},
    };
    for (const Fault& f : faults) {
        EXPECT_NE(follow_timeline(input, f.output, f.delay, sets, kBlock).failure, "") << f.what;
    }
}

}  // namespace
}  // namespace vortane::test
