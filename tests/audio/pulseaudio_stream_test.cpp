// SPDX-License-Identifier: GPL-3.0-or-later
// PulseStream against Debian's own PulseAudio server (not PipeWire's): it
// streams in both modes, a killed server shows dead, a stopped one stalled,
// and stop() ends in bounded time either way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "audio/pulse_stream.h"
#include "audio/stream_format.h"
#include "tests/support/pulseaudio_server.h"
#include "tests/support/stream_checks.h"

namespace vortane::test {
namespace {

class PulseAudioStreamTest : public ::testing::TestWithParam<int32_t> {
protected:
    // Debian's pulseaudio is a test package only (VORTANE_TEST_PACKAGES):
    // installed for the program it would compete with the desktop's
    // pipewire-pulse for the user's pulse socket.
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup-common.sh: VORTANE_TEST_PACKAGES)";
        }
        server.emplace();
    }

    std::optional<PulseAudioServer> server;
    StreamHealth health;
    PulseStream stream;

    void start() {
        std::string message;
        ASSERT_TRUE(stream.start(pass_through_request(static_cast<unsigned long>(GetParam()), &health), message))
            << message << server->log();
        ASSERT_TRUE(wait_for_callbacks(health, 3)) << "no block went through\n" << server->log();
    }
};

TEST_P(PulseAudioStreamTest, BlocksKeepComingAndTheDelayIsReported) {
    start();
    const uint64_t before = health.callbacks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Half a second is five blocks by default, forty with Low latency.
    EXPECT_GE(health.callbacks.load() - before, 500u * kStreamRate / 1000 / GetParam() / 2);
    EXPECT_GT(stream.latency(), static_cast<double>(GetParam()) / kStreamRate);
    std::string reason;
    EXPECT_EQ(stream.condition(reason), StreamCondition::running) << reason;
}

// A stream that misses cycles counts them; one that runs clean counts none.
TEST_P(PulseAudioStreamTest, AStalledBlockCallbackCountsDropoutsAndACleanRunNone) {
    expect_stall_counted(stream, GetParam(), server->log());
}

TEST_P(PulseAudioStreamTest, KilledServerShowsDeadAndStopIsBounded) {
    start();
    server->kill();
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::dead, std::chrono::milliseconds(1000), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
}

TEST_P(PulseAudioStreamTest, HungServerShowsStalledAndStopIsBounded) {
    start();
    server->pause();
    std::string reason;
    EXPECT_TRUE(wait_for_condition(stream, StreamCondition::stalled, std::chrono::milliseconds(3000), reason));
    EXPECT_TRUE(stops_within(stream, std::chrono::seconds(2)));
    server->resume();
}

INSTANTIATE_TEST_SUITE_P(Blocks, PulseAudioStreamTest, ::testing::Values(kStreamBlock, kLowLatencyBlock));

}  // namespace
}  // namespace vortane::test
