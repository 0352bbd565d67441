// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-thread calls of the stages never allocate: malloc, calloc and
// realloc are replaced for this program (also inside libspeexdsp and the C++
// library) by counting versions, and the chain runs with every stage on while
// settings change between calls. Built only without sanitizers, which replace
// the allocator themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"
#include "tests/support/counting_malloc.h"

namespace vortane {
namespace {

using namespace test;

TEST(StageAllocation, ProcessingNeverAllocates) {
    // The counter itself works.
    static void* volatile probe;
    counting = true;
    probe = ::operator new(16);
    counting = false;
    ::operator delete(probe);
    ASSERT_EQ(allocations.exchange(0), 1);

    StageChain chain;
    Signal in = tone(1024, 650, 30000.0) + white_noise(1024, 1000.0, 2);
    in[300] = 400000.0;  // an impulse for the blanker, and for the limiter
    Signal block(1024), left(1024), right(1024);
    const int32_t notches[] = {500, 650, 900};
    for (int b = 0; b < 200; ++b) {
        // Settings from the "window" between blocks (not counted). Every
        // stage is on most of the time and goes off and on again.
        chain.manual_notches().set_notches(notches, 1 + b % 3);
        for (int32_t id = 0; id < kStageIds; ++id) chain.set_enabled(static_cast<StageId>(id), b % 10 != id);
        chain.auto_notch().set_guard(b % 3 == 0 ? 650 : 0);
        chain.nr2().set_pitch(b % 4 == 0 ? 0 : 600 + b);
        chain.nr2().set_suppress_db(5 + b % 30);
        chain.apf().set_centre(600 + b);
        chain.blanker().set_level(1 + b % 10);
        chain.level().set_volume_db(b % 7 - 3);
        block = in;
        const int32_t count = b % 2 ? 1024 : 77;
        counting = true;
        chain.set_cw_mode(b % 20 < 10);
        if (chain.input_active()) chain.process_input(block.data(), count);
        if (chain.any_active()) chain.process(block.data(), count);
        if (chain.stereo_active()) chain.process_stereo(block.data(), left.data(), right.data(), count);
        (void)chain.delay(DelayPoint{});
        counting = false;
    }
    chain.reset();
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace vortane
