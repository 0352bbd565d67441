// SPDX-License-Identifier: GPL-3.0-or-later
// The block pump's output queue: how output begins (lead frames ahead, made up
// with silence or trimmed), what a trim and an underflow count, and that a
// writer and a reader on two threads lose nothing while nothing is trimmed.
#include "audio/block_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vortane {
namespace {

// n stereo frames numbered from first (both channels carry the number).
std::vector<int16_t> frames_from(int first, size_t n) {
    std::vector<int16_t> v;
    for (size_t k = 0; k < n; ++k) v.insert(v.end(), 2, static_cast<int16_t>(first + static_cast<int>(k)));
    return v;
}

TEST(OutputQueue, BeginsWithLeadFramesAheadMadeUpWithSilenceOrTrimmed) {
    struct Case {
        size_t queued, lead;
        int first_heard;  // the first frame number heard after the silence
        size_t silence;   // frames of silence heard first
    };
    for (const Case c : {Case{10, 4, 6, 0}, Case{4, 10, 0, 6}, Case{5, 5, 0, 0}}) {
        StreamHealth health;
        OutputQueue queue;
        queue.prepare(64, &health);
        std::vector<int16_t> in = frames_from(0, c.queued);
        queue.push(in.data(), c.queued);
        std::vector<int16_t> out(2 * 32, -1);
        EXPECT_EQ(queue.pull(out.data(), 32, false), 0u) << "nothing is heard before output begins";
        queue.begin(c.lead);
        ASSERT_EQ(queue.pull(out.data(), c.lead, false), c.lead);
        for (size_t k = 0; k < c.silence; ++k) EXPECT_EQ(out[2 * k], 0) << k;
        EXPECT_EQ(out[2 * c.silence], c.first_heard);
        EXPECT_EQ(health.dropouts.load(), 0u) << "beginning loses nothing heard";
    }
}

// Output left standing after a stall: what stands through a window of reads
// beyond what stood in the first window (a clean run's phase) is dropped,
// oldest first, as one dropout; within the allowance it stays.
TEST(OutputQueue, OutputStandingBeyondACleanRunsIsDropped) {
    struct Case {
        size_t clean;   // frames left after every read from the start
        size_t burst;   // frames more after the first window
        size_t allowance;
        bool dropped;
    };
    for (const Case c : {Case{0, 40, 8, true}, Case{24, 40, 8, true}, Case{24, 0, 8, false}, Case{0, 8, 8, false}}) {
        SCOPED_TRACE(std::to_string(c.clean) + " + " + std::to_string(c.burst));
        StreamHealth health;
        OutputQueue queue;
        queue.prepare(256, &health);
        int next = 0;
        auto push = [&](size_t n) {
            const std::vector<int16_t> in = frames_from(next, n);
            queue.push(in.data(), n);
            next += static_cast<int>(n);
        };
        push(c.clean);
        queue.begin(c.clean);
        std::vector<int16_t> out(2 * 16);
        // Blocks of 16 in, reads of 16 out: the level after each read stays put.
        for (int i = 0; i < 12; ++i) {
            if (i == 4) push(c.burst);  // after the first window of 64 frames
            push(16);
            queue.drain_standing(64, c.allowance);
            ASSERT_EQ(queue.pull(out.data(), 16, true), 16u);
        }
        EXPECT_EQ(queue.trims(), c.dropped ? 1u : 0u);
        EXPECT_EQ(health.dropouts.load(), c.dropped ? 1u : 0u);
        EXPECT_EQ(queue.queued(), c.dropped ? c.clean : c.clean + c.burst);
        // What is heard last is the newest block less what still stands.
        EXPECT_EQ(out[2 * 15], next - 1 - static_cast<int>(queue.queued()));
    }
}

TEST(OutputQueue, TrimDropsTheOldestAndShortReadsCountOnlyOnceBegun) {
    StreamHealth health;
    OutputQueue queue;
    queue.prepare(64, &health);
    std::vector<int16_t> out(2 * 16);
    queue.pull(out.data(), 16, true);  // before it begins: silence, no dropout
    EXPECT_EQ(health.dropouts.load(), 0u);
    const std::vector<int16_t> in = frames_from(100, 20);
    queue.push(in.data(), 20);
    queue.begin(20);
    queue.trim(20);  // within keep: nothing
    EXPECT_EQ(queue.trims(), 0u);
    queue.trim(8);
    EXPECT_EQ(queue.trims(), 1u);
    ASSERT_EQ(queue.queued(), 8u);
    EXPECT_EQ(queue.pull(out.data(), 16, true), 16u);
    EXPECT_EQ(out[0], 112);      // the oldest twelve went
    EXPECT_EQ(out[2 * 8], 0);    // then silence
    EXPECT_EQ(queue.underflows(), 1u);
    EXPECT_EQ(health.dropouts.load(), 2u);  // the trim and the underflow
    const std::vector<int16_t> too_many = frames_from(0, 65);
    queue.push(too_many.data(), 65);  // does not fit: lost, counted
    EXPECT_EQ(health.dropouts.load(), 3u);
}

TEST(OutputQueue, AWriterAndAReaderOnTwoThreadsLoseNothing) {
    StreamHealth health;
    OutputQueue queue;
    queue.prepare(256, &health);
    constexpr int kFrames = 200000;
    // Begun before the writer starts: a begin with frames queued drops them.
    queue.begin(0);
    std::thread writer([&] {
        for (int next = 0; next < kFrames;) {
            const std::vector<int16_t> block = frames_from(next, 8);
            while (queue.queued() > 256 - 8) std::this_thread::yield();
            queue.push(block.data(), 8);
            next += 8;
        }
    });
    std::vector<int16_t> out(2 * 13);
    int expected = 0;
    while (expected < kFrames) {
        const size_t got = queue.pull(out.data(), 13, false);
        for (size_t k = 0; k < got; ++k, ++expected) ASSERT_EQ(out[2 * k], static_cast<int16_t>(expected));
        queue.trim(256);  // never more than that: nothing goes
    }
    writer.join();
    EXPECT_EQ(health.dropouts.load(), 0u);
}

}  // namespace
}  // namespace vortane
