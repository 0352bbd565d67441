// SPDX-License-Identifier: GPL-3.0-or-later
// PulseStream against PipeWire's pulse server on a private headless PipeWire:
// audio goes round through the default source and sink, a killed server (the
// pulse server or the graph behind it) shows dead, a stopped one stalled, and
// stop() ends in bounded time either way.
#include "audio/pulse_stream.h"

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

class PulseStreamTest : public ::testing::Test {
protected:
    PipeWireServer server;
    StreamHealth health;
    PulseStream stream;

    void start(unsigned long frames) {
        std::string message;
        ASSERT_TRUE(stream.start(pass_through_request(frames, &health), message)) << message << server.logs();
        ASSERT_TRUE(wait_for_callbacks(health, 3)) << "no block went through\n" << server.logs();
    }
};

class PulseStreamModes : public PulseStreamTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PulseStreamModes, SignalGoesRoundThroughTheDefaultSourceAndSink) {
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

    std::string reason;
    EXPECT_EQ(stream.condition(reason), StreamCondition::running) << reason;
}

INSTANTIATE_TEST_SUITE_P(Blocks, PulseStreamModes, ::testing::Values(kStreamBlock, kLowLatencyBlock));

// Each daemon the stream depends on, killed or stopped.
class PulseStreamFaults : public PulseStreamTest, public ::testing::WithParamInterface<PipeWireServer::Daemon> {};

TEST_P(PulseStreamFaults, KilledServerShowsDeadAndStopIsBounded) {
    start(kLowLatencyBlock);
    server.kill(GetParam());
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::dead, std::chrono::milliseconds(1000), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
}

TEST_P(PulseStreamFaults, HungServerShowsStalledAndStopIsBounded) {
    start(kLowLatencyBlock);
    server.pause(GetParam());
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::stalled, std::chrono::milliseconds(3000), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
    server.resume(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Daemons, PulseStreamFaults,
                         ::testing::Values(PipeWireServer::Daemon::pulse, PipeWireServer::Daemon::pipewire),
                         [](const auto& info) {
                             return info.param == PipeWireServer::Daemon::pulse ? "PulseServer" : "Graph";
                         });

// A stream that misses cycles counts them; one that runs clean counts none.
TEST_F(PulseStreamTest, AStalledBlockCallbackCountsDropoutsAndACleanRunNone) {
    for (const int32_t frames : {kStreamBlock, kLowLatencyBlock}) expect_stall_counted(stream, frames, server.logs());
}

TEST_F(PulseStreamTest, RestartsAfterStop) {
    start(kStreamBlock);
    stream.stop();
    const uint64_t before = health.callbacks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(health.callbacks.load(), before) << "a callback ran after stop()";
    start(kLowLatencyBlock);
    EXPECT_EQ(health.frames_per_buffer.load(), static_cast<unsigned long>(kLowLatencyBlock));
}

TEST(PulseStreamNoServer, StartFailsWithAMessage) {
    NoServerEnvironment nowhere;
    StreamHealth health;
    PulseStream stream;
    std::string message;
    EXPECT_FALSE(stream.start(pass_through_request(kStreamBlock, &health), message));
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_NE(message.find("PulseAudio"), std::string::npos) << message;
}

}  // namespace
}  // namespace vortane::test
