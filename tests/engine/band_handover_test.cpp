// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread hands the input it hears to the band view: in order, in
// whole and in small blocks, from the chosen channel, only while the view is
// on, and without allocating. malloc, calloc and realloc are replaced by
// counting versions for this program (built only without sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/processing_state.h"
#include "engine/signal_path.h"
#include "tests/support/counting_malloc.h"

namespace vortane {

using test::allocations;
using test::counting;
namespace {

TEST(BandHandover, InputGoesOverInOrderWithoutAllocating) {
    for (const bool low_latency : {false, true}) {
        SCOPED_TRACE(low_latency ? "small blocks" : "whole blocks");
        auto state = std::make_unique<ProcessingState>();
        auto path = std::make_unique<SignalPath>(*state);
        ASSERT_TRUE(spectrum_init(path->spectrum));
        prepare_blocks(*path, low_latency);
        const int32_t frames = low_latency ? kSmallBlock : kBlockLength;
        std::vector<int16_t> in(2 * frames), out(2 * frames);
        int32_t next = 0;
        auto block = [&] {
            for (int32_t k = 0; k < frames; ++k) {
                in[2 * k] = static_cast<int16_t>(-1);  // the channel not heard
                in[2 * k + 1] = static_cast<int16_t>(next++ % 30000);
            }
            audio_callback(in.data(), out.data(), static_cast<unsigned long>(frames), *path);
        };
        block();  // off: nothing goes over
        float got[kBlockLength];
        EXPECT_EQ(path->band_input.read(got, kBlockLength), 0u);

        path->band_on = true;
        const int32_t first = next;
        counting = true;
        for (int32_t i = 0; i < 8; ++i) block();
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
        std::vector<float> all(static_cast<size_t>(8 * frames));
        ASSERT_EQ(path->band_input.read(all.data(), all.size()), all.size());
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], static_cast<float>((first + static_cast<int32_t>(i)) % 30000)) << i;
    }
}

}  // namespace
}  // namespace vortane
