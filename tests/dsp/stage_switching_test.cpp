// SPDX-License-Identifier: GPL-3.0-or-later
// What every stage shares: off leaves the samples exactly as they were (also
// after having been on), switching on and off does not click, any call size
// works, and the chain reports when it can be skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// Switches one stage of a chain; the chain is set so each stage acts on the
// test signal (a notch on 600 Hz, the peaking filter away from it).
struct StageCase {
    std::string name;
    std::function<void(StageChain&, bool)> set_enabled;
};

std::vector<StageCase> stage_cases() {
    return {
        {"notches", [](StageChain& c, bool on) { c.manual_notches().set_enabled(on); }},
        {"auto notch", [](StageChain& c, bool on) { c.auto_notch().set_enabled(on); }},
        {"nr2", [](StageChain& c, bool on) { c.nr2().set_enabled(on); }},
        {"apf", [](StageChain& c, bool on) { c.apf().set_enabled(on); }},
        {"all", [](StageChain& c, bool on) {
             c.manual_notches().set_enabled(on);
             c.auto_notch().set_enabled(on);
             c.nr2().set_enabled(on);
             c.apf().set_enabled(on);
         }},
    };
}

void configure(StageChain& c) {
    const int32_t notch[] = {600};
    c.manual_notches().set_notches(notch, 1);
    c.apf().set_centre(2000);
}

Signal test_signal(int32_t n) { return tone(n, 600, 10000.0) + white_noise(n, 300.0, 21); }

TEST(StageSwitching, OffLeavesSamplesBitIdenticalBeforeAndAfterUse) {
    for (const StageCase& sc : stage_cases()) {
        StageChain chain;
        configure(chain);
        // On for half a second: the tracking notches need about 0.3 s to take
        // a carrier.
        const Signal in = test_signal(14336);
        Signal out = in;
        chain.process(out.data(), 4096);  // never on
        sc.set_enabled(chain, true);
        chain.process(out.data() + 4096, 5120);
        sc.set_enabled(chain, false);
        chain.process(out.data() + 9216, 1024);  // fades out within this call
        EXPECT_FALSE(chain.any_active()) << sc.name;
        chain.process(out.data() + 10240, 4096);
        for (int32_t i : {0, 4095, 10240, 14335}) EXPECT_EQ(out[i], in[i]) << sc.name << " " << i;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4096, in.begin())) << sc.name;
        EXPECT_TRUE(std::equal(out.begin() + 10240, out.end(), in.begin() + 10240)) << sc.name;
        EXPECT_FALSE(std::equal(out.begin() + 4096, out.begin() + 9216, in.begin() + 4096)) << sc.name;
    }
}

TEST(StageSwitching, SwitchingOnAndOffDoesNotClick) {
    for (const StageCase& sc : stage_cases()) {
        for (int32_t block : {1024, 128, 77}) {
            StageChain chain;
            configure(chain);
            const Signal in = tone(40960, 600, 10000.0);
            Signal out = in;
            for (int32_t i = 0, k = 0; i < 40960; i += block, ++k) {
                // On and off every 0.25 s, at block boundaries.
                const int32_t step = (i / 2560) % 2;
                sc.set_enabled(chain, step == 1);
                chain.process(out.data() + i, std::min(block, 40960 - i));
            }
            EXPECT_LE(largest_step(out, 0, 40960), 1.1 * largest_step(in, 0, 40960)) << sc.name << " " << block;
        }
    }
}

TEST(StageSwitching, LoudOnsetAfterNearSilenceDoesNotOvershoot) {
    // Adaptive stages that normalise by the power of old samples alone blow
    // up here: their reference holds a few tiny samples when the error is
    // suddenly large.
    Signal in(8192, 0.0);
    for (int32_t i = 1000; i < 1020; ++i) in[i] = 6.0;
    const Signal loud = tone(8192, 700, 20000.0);
    std::copy(loud.begin() + 1020, loud.end(), in.begin() + 1020);
    for (const StageCase& sc : stage_cases()) {
        StageChain chain;
        configure(chain);
        sc.set_enabled(chain, true);
        const Signal out = run(chain, in);
        double peak = 0.0;
        for (double x : out) peak = std::max(peak, std::abs(x));
        EXPECT_LT(peak, 2.0 * 20000.0) << sc.name;
    }
}

TEST(StageSwitching, AnyCallSizeGivesTheSameResultAsWholeBlocks) {
    // Stages without framing give identical samples however the calls are cut;
    // NR2 is the same up to its delay, which depends on the call sizes.
    StageChain whole, pieces;
    for (StageChain* c : {&whole, &pieces}) {
        configure(*c);
        c->manual_notches().set_enabled(true);
        c->auto_notch().set_enabled(true);
        c->apf().set_enabled(true);
    }
    const Signal in = test_signal(8192);
    const Signal a = run(whole, in, 1024);
    Signal b = in;
    const int32_t sizes[] = {0, 1, 7, 128, 0, 1000, 3};
    for (int32_t i = 0, k = 0; i < 8192; ++k) {
        const int32_t n = std::min(sizes[k % 7], 8192 - i);
        pieces.process(b.data() + i, n);
        i += n;
    }
    EXPECT_EQ(a, b);
}

TEST(StageSwitching, ChainIsActiveWhileAnyStageIsOnOrFading) {
    StageChain chain;
    EXPECT_FALSE(chain.any_active());
    chain.nr2().set_enabled(true);
    EXPECT_TRUE(chain.any_active());
    Signal s = test_signal(1024);
    chain.process(s.data(), 1024);
    chain.nr2().set_enabled(false);
    EXPECT_TRUE(chain.any_active());  // still to fade out
    chain.process(s.data(), 10);
    EXPECT_TRUE(chain.any_active());
    chain.process(s.data(), StageFade::kFadeLength);
    EXPECT_FALSE(chain.any_active());
}

}  // namespace
}  // namespace vortane
