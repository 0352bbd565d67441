// SPDX-License-Identifier: GPL-3.0-or-later
// One thread changes every setting of the stages as fast as it can while
// another runs blocks through the chain: the output stays finite and bounded,
// and (under ThreadSanitizer) no data race shows.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

constexpr int32_t kBlock = 1024;

TEST(StageChainConcurrency, SettingsChangeWhileBlocksRun) {
    StageChain chain;
    // Only tells the setter thread to stop and publishes no other data, so relaxed loads are
    // enough.
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int32_t k = 0; !done.load(std::memory_order_relaxed); ++k) {
            const int32_t notches[] = {300 + k % 500, 1200, 2000 + 7 * (k % 100)};
            chain.manual_notches().set_notches(notches, 1 + k % 3);
            for (int32_t id = 0; id < kStageIds; ++id) {
                // Each stage toggles at its own pace, so the mix of active stages keeps changing:
                // id 0 is off for one pass in three, id 2 for passes 0 to 2 and on for 3 to 8.
                chain.set_enabled(static_cast<StageId>(id), (k / (id + 1)) % 3 != 0);
            }
            chain.nr2().set_pitch(k % 3 == 0 ? 0 : 500 + k % 400);
            chain.auto_notch().set_guard(k % 2 == 0 ? 0 : 600);
            chain.nr2().set_suppress_db(5 + k % 36);
            chain.blanker().set_level(1 + k % 10);
            chain.level().set_volume_db(k % 21 - 10);
            chain.apf().set_centre(400 + k % 600);
            chain.apf().set_gain_db(6.0 + k % 7);
            chain.apf().set_width_hz(50.0 + k % 51);
            std::this_thread::yield();
        }
    });

    const Signal in = tone(kBlock * 4, 700, 20000.0) + white_noise(kBlock * 4, 2000.0, 1);
    Signal block(kBlock), left(kBlock), right(kBlock);
    int bad = 0;
    double largest = 0.0;
    for (int b = 0; b < 1500; ++b) {
        // The stages overwrite block, so each pass takes a fresh quarter of the input; b = 5
        // copies samples 1024 to 2047.
        std::copy(in.begin() + (b % 4) * kBlock, in.begin() + (b % 4 + 1) * kBlock, block.begin());
        const int32_t count = b % 2 == 0 ? kBlock : 128;
        // Switched from the processing thread, between blocks, unlike the settings above.
        chain.set_cw_mode(b % 100 < 50);
        if (chain.input_active()) chain.process_input(block.data(), count);
        if (chain.any_active()) chain.process(block.data(), count);
        // Called without asking stereo_active(), because the check below reads left and right
        // after every block.
        chain.process_stereo(block.data(), left.data(), right.data(), count);
        for (int32_t i = 0; i < count; ++i)
            for (double v : {left[i], right[i]})
                if (!std::isfinite(v) || std::abs(v) > 200000.0) {
                    ++bad;
                    // A NaN compares false and leaves largest unchanged, so a failure can report
                    // 0.
                    largest = std::max(largest, std::abs(v));
                }
    }
    done = true;
    // The thread holds references to chain and done, so it must end before they go out of scope.
    ui.join();
    EXPECT_EQ(bad, 0) << largest;
}

}  // namespace
}  // namespace vortane
