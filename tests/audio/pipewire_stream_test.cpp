// SPDX-License-Identifier: GPL-3.0-or-later
// PipeWireStream on a private headless PipeWire: audio goes round through the
// default source and sink, a killed server shows dead, a stopped one stalled,
// and stop() ends in bounded time either way.
#include "audio/pipewire_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/stream_format.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/server_loop.h"
#include "tests/support/stream_checks.h"

namespace vortane::test {
namespace {

class PipeWireStreamTest : public ::testing::Test {
protected:
    PipeWireServer server;
    StreamHealth health;
    PipeWireStream stream;

    void start(unsigned long frames) {
        std::string message;
        ASSERT_TRUE(stream.start(pass_through_request(frames, &health), message)) << message << server.logs();
        ASSERT_TRUE(wait_for_callbacks(health, 3)) << "no block went through\n" << server.logs();
    }
};

class PipeWireStreamModes : public PipeWireStreamTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PipeWireStreamModes, SignalGoesRoundThroughTheDefaultSourceAndSink) {
    start(static_cast<unsigned long>(GetParam()));
    JackProbe probe("vortane_meter");
    patch_probe_round_defaults(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // links settle

    const LoopTake take = measure_loop(probe, 1.0, 2.0);
    ASSERT_TRUE(take.arrived);
    // Most of it arrives intact; a broken path (silence, a wrong rate,
    // swapped channels) gets next to nothing. The gaps a loaded machine
    // causes are counted by bench/measure/sound_systems.sh, not here.
    EXPECT_GE(take.clean_share[0], 0.5) << "correlation " << take.correlation[0];
    EXPECT_GE(take.clean_share[1], 0.5) << "correlation " << take.correlation[1];
    EXPECT_LT(take.crosstalk, 0.2);  // left stays left, right stays right
    // The reported delay is of the same size as the one measured (the
    // accurate comparison is bench/measure/sound_systems.sh's).
    const double measured = static_cast<double>(take.delay_frames) / probe.sample_rate();
    EXPECT_GT(stream.latency(), 0.5 * measured);
    EXPECT_LT(stream.latency(), 2.0 * measured);
    // Low latency: one graph cycle, PipeWire's two rate conversions (about
    // 8 ms) and a margin of a few frames, not a second cycle standing in the
    // queue. An underflow on a slow start grows the queue on purpose, so the
    // bound holds only without one.
    if (GetParam() == kLowLatencyBlock && stream.underflows() == 0) {
        const double cycle = static_cast<double>(probe.period()) / probe.sample_rate();
        EXPECT_LT(measured, cycle + 0.010) << "graph cycle " << cycle * 1e3 << " ms";
    }

    std::string reason;
    EXPECT_EQ(stream.condition(reason), StreamCondition::running) << reason;
}

INSTANTIATE_TEST_SUITE_P(Blocks, PipeWireStreamModes, ::testing::Values(kStreamBlock, kLowLatencyBlock));

TEST_F(PipeWireStreamTest, KilledServerShowsDeadAndStopIsBounded) {
    start(kLowLatencyBlock);
    server.kill(PipeWireServer::Daemon::pipewire);
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::dead, std::chrono::milliseconds(1000), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
}

TEST_F(PipeWireStreamTest, HungServerShowsStalledAndStopIsBounded) {
    start(kLowLatencyBlock);
    server.pause(PipeWireServer::Daemon::pipewire);
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::stalled, std::chrono::milliseconds(3000), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
    server.resume(PipeWireServer::Daemon::pipewire);
}

// A stream that misses cycles counts them; one that runs clean counts none.
TEST_F(PipeWireStreamTest, AStalledBlockCallbackCountsDropoutsAndACleanRunNone) {
    for (const int32_t frames : {kStreamBlock, kLowLatencyBlock}) expect_stall_counted(stream, frames, server.logs());
}

TEST_F(PipeWireStreamTest, RestartsAfterStop) {
    start(kStreamBlock);
    stream.stop();
    const uint64_t before = health.callbacks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(health.callbacks.load(), before) << "a callback ran after stop()";
    start(kLowLatencyBlock);
    EXPECT_EQ(health.frames_per_buffer.load(), static_cast<unsigned long>(kLowLatencyBlock));
}

TEST(PipeWireStreamNoServer, StartFailsWithAMessage) {
    NoServerEnvironment nowhere;
    StreamHealth health;
    PipeWireStream stream;
    std::string message;
    EXPECT_FALSE(stream.start(pass_through_request(kStreamBlock, &health), message));
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_NE(message.find("PipeWire"), std::string::npos) << message;
}

}  // namespace
}  // namespace vortane::test
