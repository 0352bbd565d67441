// SPDX-License-Identifier: GPL-3.0-or-later
// The lock-free frame queue between a stream's capture and playback sides.
#include "audio/frame_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vortane {
namespace {

// Frames numbered n: left n, right -n, so order and channels both show.
std::vector<int16_t> numbered(int first, size_t count) {
    std::vector<int16_t> frames;
    for (size_t i = 0; i < count; ++i) {
        frames.push_back(static_cast<int16_t>(first + static_cast<int>(i)));
        frames.push_back(static_cast<int16_t>(-(first + static_cast<int>(i))));
    }
    return frames;
}

TEST(FrameRingTest, KeepsOrderAcrossTheWrapWithUnevenWritesAndReads) {
    FrameRing ring(100);
    int next_in = 0, next_out = 0;
    // Writes of 37 and reads of 23 or 41 frames wrap the 101 slots many times.
    for (int round = 0; round < 200; ++round) {
        const std::vector<int16_t> in = numbered(next_in % 10000, 37);
        if (ring.write(in.data(), 37)) next_in += 37;
        const size_t want = round % 2 == 0 ? 23 : 41;
        std::vector<int16_t> out(want * 2);
        const size_t got = ring.read(out.data(), want);
        for (size_t i = 0; i < got; ++i, ++next_out) {
            ASSERT_EQ(out[2 * i], static_cast<int16_t>(next_out % 10000)) << "round " << round;
            ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-(next_out % 10000)));
        }
    }
    EXPECT_GT(next_out, 3000);
    EXPECT_EQ(ring.readable(), static_cast<size_t>(next_in - next_out));
}

TEST(FrameRingTest, AWriteThatDoesNotFitAddsNothing) {
    const std::vector<int16_t> frames = numbered(1, 64);
    struct Case {
        size_t queued, write;
        bool fits;
    };
    for (const Case c : {Case{0, 64, true}, Case{0, 65, false}, Case{10, 54, true}, Case{10, 55, false},
                         Case{64, 1, false}}) {
        FrameRing r(64);
        ASSERT_TRUE(r.write(frames.data(), c.queued));
        const std::vector<int16_t> more = numbered(1, c.write);
        EXPECT_EQ(r.write(more.data(), c.write), c.fits) << c.queued << " + " << c.write;
        EXPECT_EQ(r.readable(), c.fits ? c.queued + c.write : c.queued);
        EXPECT_EQ(r.readable() + r.writable(), 64u);
    }
}

TEST(FrameRingTest, SkippingDropsTheOldestFrames) {
    FrameRing ring(16);
    const std::vector<int16_t> frames = numbered(1, 10);
    ring.write(frames.data(), 10);
    EXPECT_EQ(ring.read(nullptr, 4), 4u);
    std::vector<int16_t> out(2 * 10);
    EXPECT_EQ(ring.read(out.data(), 10), 6u);  // no more than there is
    EXPECT_EQ(out[0], 5);
}

// One thread writes, another reads, as the capture and playback sides may:
// every frame arrives once and in order.
TEST(FrameRingTest, AWriterAndAReaderOnTwoThreadsLoseNothing) {
    FrameRing ring(256);
    constexpr int kFrames = 200000;
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        for (int n = 0; n < kFrames;) {
            const std::vector<int16_t> block = numbered(n % 30000, 50);
            if (ring.write(block.data(), 50)) {
                n += 50;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<int16_t> out(2 * 70);
    for (int n = 0; n < kFrames && !failed;) {
        const size_t got = ring.read(out.data(), 70);
        for (size_t i = 0; i < got; ++i, ++n) {
            if (out[2 * i] != static_cast<int16_t>(n % 30000)) failed = true;
        }
        if (got == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace vortane
