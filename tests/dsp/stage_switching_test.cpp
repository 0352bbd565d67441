// SPDX-License-Identifier: GPL-3.0-or-later
// What every stage shares: off leaves the samples exactly as they were (also
// after having been on), switching on and off does not click, any call size
// works, and the chain reports when it can be skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// Switches stages of a chain; the chain is set so each stage acts on the test
// signal (a notch on 600 Hz, the peaking filter away from it, impulses for the
// blanker, a volume for the level stage) and is in the mode the stage runs in.
// A new stage gets a row here.
struct StageCase {
    std::string name;
    std::vector<StageId> ids;
    bool cw = false;
};

std::vector<StageCase> stage_cases() {
    return {
        {"blanker", {StageId::nb}},
        {"notches", {StageId::notch}},
        {"auto notch", {StageId::auto_notch}},
        {"nr2", {StageId::nr2}},
        {"apf", {StageId::apf}, true},
        {"agc", {StageId::agc}},
        {"all (SSB)", {StageId::nb, StageId::notch, StageId::auto_notch, StageId::nr2, StageId::agc}},
        {"all (CW)", {StageId::nb, StageId::notch, StageId::auto_notch, StageId::nr2, StageId::apf, StageId::agc}, true},
    };
}

void set_case(StageChain& c, const StageCase& sc, bool on) {
    for (StageId id : sc.ids) c.set_enabled(id, on);
}

void configure(StageChain& c, const StageCase& sc) {
    const int32_t notch[] = {600};
    c.manual_notches().set_notches(notch, 1);
    c.apf().set_centre(2000);
    c.set_cw_mode(sc.cw);
}

// The input stage, then the stages after the band-pass, as the path runs them.
void process(StageChain& c, double* s, int32_t n) {
    c.process_input(s, n);
    c.process(s, n);
}

// A tone in noise with an impulse every 1000 samples up to sample 6000 (after
// that the level stage's limiter, once released, stays at rest).
Signal test_signal(int32_t n) {
    Signal s = tone(n, 600, 10000.0) + white_noise(n, 300.0, 21);
    for (int32_t i = 500; i < std::min(n, 6000); i += 1000) s[i] += 150000.0;
    return s;
}

TEST(StageSwitching, OffLeavesSamplesBitIdenticalBeforeAndAfterUse) {
    for (const StageCase& sc : stage_cases()) {
        StageChain chain;
        configure(chain, sc);
        // On for half a second: the tracking notches need about 0.3 s to take
        // a carrier.
        const Signal in = test_signal(14336);
        Signal out = in;
        process(chain, out.data(), 4096);  // never on
        set_case(chain, sc, true);
        process(chain, out.data() + 4096, 5120);
        set_case(chain, sc, false);
        process(chain, out.data() + 9216, 1024);  // fades out within this call
        EXPECT_FALSE(chain.any_active() || chain.input_active()) << sc.name;
        process(chain, out.data() + 10240, 4096);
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
            configure(chain, sc);
            const Signal in = tone(40960, 600, 10000.0);
            Signal out = in;
            for (int32_t i = 0, k = 0; i < 40960; i += block, ++k) {
                // On and off every 0.25 s, at block boundaries.
                const int32_t step = (i / 2560) % 2;
                set_case(chain, sc, step == 1);
                process(chain, out.data() + i, std::min(block, 40960 - i));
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
        configure(chain, sc);
        set_case(chain, sc, true);
        Signal out = in;
        for (int32_t i = 0; i < 8192; i += 1024) process(chain, out.data() + i, 1024);
        double peak = 0.0;
        for (double x : out) peak = std::max(peak, std::abs(x));
        EXPECT_LT(peak, 2.0 * 20000.0) << sc.name;
    }
}

TEST(StageSwitching, AnyCallSizeGivesTheSameResultAsWholeBlocks) {
    // Stages without framing give identical samples however the calls are cut;
    // NR2 is the same up to its delay, which depends on the call sizes.
    for (StageCase sc : {stage_cases()[6], stage_cases()[7]}) {
        std::erase(sc.ids, StageId::nr2);
        StageChain whole, pieces;
        for (StageChain* c : {&whole, &pieces}) {
            configure(*c, sc);
            set_case(*c, sc, true);
            c->level().set_volume_db(6);
        }
        const Signal in = test_signal(8192);
        Signal a = in;
        for (int32_t i = 0; i < 8192; i += 1024) process(whole, a.data() + i, 1024);
        Signal b = in;
        const int32_t sizes[] = {0, 1, 7, 128, 0, 1000, 3};
        for (int32_t i = 0, k = 0; i < 8192; ++k) {
            const int32_t n = std::min(sizes[k % 7], 8192 - i);
            process(pieces, b.data() + i, n);
            i += n;
        }
        EXPECT_EQ(a, b) << sc.name;
    }
}

TEST(StageSwitching, ModeDecidesWhetherTheApfRuns) {
    struct Row {
        StageId id;
        bool cw;
        bool runs;
    };
    // The APF peaks at the CW pitch: CW only. The tracking notches run in every
    // mode (in CW they keep clear of the pitch).
    for (const bool cw : {true, false}) {
        StageChain chain;
        chain.set_cw_mode(cw);
        chain.set_enabled(StageId::auto_notch, true);
        EXPECT_TRUE(chain.any_active()) << "auto notch, cw " << cw;
    }
    for (const Row& r : {Row{StageId::apf, true, true}, Row{StageId::apf, false, false}}) {
        StageChain chain;
        chain.set_cw_mode(r.cw);
        chain.set_enabled(r.id, true);
        EXPECT_EQ(chain.any_active(), r.runs) << static_cast<int>(r.id) << " cw " << r.cw;
        const Signal in = test_signal(2048);
        Signal out = in;
        chain.process(out.data(), 2048);
        EXPECT_EQ(out != in, r.runs) << static_cast<int>(r.id) << " cw " << r.cw;
    }
}

TEST(StageSwitching, ChainIsActiveWhileAnyStageIsOnOrFading) {
    StageChain chain;
    EXPECT_FALSE(chain.any_active());
    chain.set_enabled(StageId::nr2, true);
    EXPECT_TRUE(chain.any_active());
    Signal s = test_signal(1024);
    chain.process(s.data(), 1024);
    chain.set_enabled(StageId::nr2, false);
    EXPECT_TRUE(chain.any_active());  // still to fade out
    chain.process(s.data(), 10);
    EXPECT_TRUE(chain.any_active());
    chain.process(s.data(), StageFade::kFadeLength);
    EXPECT_FALSE(chain.any_active());
}

}  // namespace
}  // namespace vortane
