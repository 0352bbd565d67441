// SPDX-License-Identifier: GPL-3.0-or-later
// What the window asks of the path before a Start: the block size of the
// coming stream, with the spectrum's gathering started afresh.
#include <memory>

#include <gtest/gtest.h>

#include "engine/signal_path.h"

namespace vortane {
namespace {

TEST(StreamPreparation, BlockSizeFollowsTheLowLatencyChoiceAndGatheringRestarts) {
    ProcessingState state;
    auto path = std::make_unique<SignalPath>(state);
    path->spectrum_fill = 512;
    path->clip_since_spectrum = 1;
    prepare_blocks(*path, true);
    EXPECT_EQ(path->block_frames.load(), kSmallBlock);
    EXPECT_EQ(path->spectrum_fill, 0);
    EXPECT_EQ(path->clip_since_spectrum, 0);
    prepare_blocks(*path, false);
    EXPECT_EQ(path->block_frames.load(), kBlockLength);
}

}  // namespace
}  // namespace vortane
