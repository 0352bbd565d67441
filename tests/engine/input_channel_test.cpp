// SPDX-License-Identifier: GPL-3.0-or-later
// The input channel: Left hears channel 0 exactly as Right (the default)
// hears channel 1, in whole and in small blocks, and switching takes effect
// at the next block.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/fir_design.h"
#include "engine/signal_path.h"

namespace vortane {
namespace {

using Block = std::vector<int16_t>;

struct Rig {
    explicit Rig(int32_t frames) : frames(frames), path(std::make_unique<SignalPath>(state)) {
        EXPECT_TRUE(spectrum_init(path->spectrum));
        state.filter_mode = mode_bypass;
        Taps taps{};
        design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 300.0, 2400.0);
        state.active_taps.install(taps);
        path->block_frames = frames;
    }
    Block run(const Block& in) {
        Block out(in.size(), 0x5555);
        audio_callback(in.data(), out.data(), frames, *path);
        return out;
    }
    int32_t frames;
    ProcessingState state;
    std::unique_ptr<SignalPath> path;
};

Block swapped(const Block& b) {
    Block s(b.size());
    for (size_t k = 0; k + 1 < b.size(); k += 2) {
        s[k] = b[k + 1];
        s[k + 1] = b[k];
    }
    return s;
}

TEST(InputChannel, LeftHearsChannelZeroAsRightHearsChannelOne) {
    for (const int32_t frames : {kBlockLength, kSmallBlock}) {
        SCOPED_TRACE(frames);
        Rig right(frames);
        Rig left(frames);
        EXPECT_EQ(right.path->input_channel.load(), kRightChannel);  // the default
        left.path->input_channel = kLeftChannel;
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> dist(-20000, 20000);
        for (int block = 0; block < 16; ++block) {
            Block in(2 * frames);
            for (int16_t& s : in) s = static_cast<int16_t>(dist(rng));
            const Block heard_right = right.run(in);
            ASSERT_EQ(left.run(swapped(in)), heard_right) << "block " << block;
            ASSERT_NE(heard_right, right.run(swapped(in)) ) << "the two channels differ";
            // Keep both rigs' filters fed with the same history.
            left.run(in);
        }
    }
}

}  // namespace
}  // namespace vortane
