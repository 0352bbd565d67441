// SPDX-License-Identifier: GPL-3.0-or-later
// Start on the desktop servers' rows ("pipewire", "pulse", "default") streams
// through the server's own API while the server is there: the blocks come
// from PipeWire's graph and nothing reaches ALSA's device of the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "audio/audio_stream.h"
#include "tests/support/alsa_sandbox.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/recording_view.h"
#include "tests/support/stream_checks.h"

namespace vortane::test {
namespace {

struct ServerRowCase {
    const char* input;
    const char* output;
};

class ServerRows : public ::testing::TestWithParam<ServerRowCase> {};

TEST_P(ServerRows, StreamThroughTheServersOwnApi) {
    PipeWireServer server;  // before the sandbox: its runtime folder is where the router looks
    AlsaSandbox alsa({{"pipewire", DeviceKind::duplex, {}}, {"pulse", DeviceKind::duplex, {}}});
    auto audio = std::make_unique<AudioControl>(BlockCallback{pass_through, nullptr});
    RecordingView view;
    std::atomic<bool> running{false};
    list_audio_devices(*audio, view);
    view.select(GetParam().input, GetParam().output);
    ASSERT_GE(view.input_selection, 0);
    ASSERT_GE(view.output_selection, 0);

    // A Start that lost nothing counts nothing (half a second of blocks). The
    // machine's own stalls may spoil one Start; a Start that always counts
    // (a miscount) spoils all three.
    uint64_t fewest = UINT64_MAX;
    for (int attempt = 0; attempt < 3 && fewest != 0; ++attempt) {
        if (attempt > 0) stop_audio(*audio, running, view);
        start_audio(*audio, running, view);
        ASSERT_TRUE(view.messages().empty()) << view.messages().front() << server.logs();
        ASSERT_TRUE(running.load());
        EXPECT_TRUE(wait_for_callbacks(audio->health, 5)) << server.logs();
        EXPECT_TRUE(wait_for_callbacks(audio->health, 10)) << server.logs();
        fewest = std::min<uint64_t>(fewest, audio->health.dropouts.load());
    }
    EXPECT_EQ(fewest, 0u) << stream_status(*audio, true);
    EXPECT_FALSE(watch_audio(*audio, running, view));
    EXPECT_EQ(stream_status(*audio, true).rfind("Latency ", 0), 0u) << stream_status(*audio, true);
    stop_audio(*audio, running, view);
    audio.reset();

    // ALSA's devices of those names were never opened for the stream.
    EXPECT_TRUE(alsa.read_output(GetParam().output).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerRows,
                         ::testing::Values(ServerRowCase{"pipewire", "pipewire"}, ServerRowCase{"default", "default"},
                                           ServerRowCase{"pulse", "pulse"}),
                         [](const auto& info) { return std::string(info.param.input); });

}  // namespace
}  // namespace vortane::test

namespace vortane::test {
namespace {

// Watches the stream as the window does (every 100 ms) for up to limit; true
// once it ended.
bool ends_within(AudioControl& audio, std::atomic<bool>& running, RecordingView& view, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (watch_audio(audio, running, view)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The session manager killed under a running stream: PipeWire unlinks the
// streams and nothing links them again. The stream ends (OFF, and a message
// that names the cause, one full stop), and a Start while it is gone fails
// with a message instead of showing a stream that never runs.
TEST(ServerRowsFaults, ASessionManagerKilledEndsTheStreamWithAMessage) {
    PipeWireServer server;
    AlsaSandbox alsa({{"pipewire", DeviceKind::duplex, {}}});
    auto audio = std::make_unique<AudioControl>(BlockCallback{pass_through, nullptr});
    RecordingView view;
    std::atomic<bool> running{false};
    list_audio_devices(*audio, view);
    view.select("pipewire", "pipewire");
    start_audio(*audio, running, view);
    ASSERT_TRUE(running.load());
    ASSERT_TRUE(wait_for_callbacks(audio->health, 10)) << server.logs();

    server.kill(PipeWireServer::Daemon::wireplumber);
    ASSERT_TRUE(ends_within(*audio, running, view, std::chrono::seconds(6))) << stream_status(*audio, running.load());
    EXPECT_FALSE(running.load());
    ASSERT_EQ(view.messages().size(), 1u);
    const std::string message = view.messages()[0];
    EXPECT_NE(message.find("session manager"), std::string::npos) << message;
    EXPECT_EQ(message.find(".."), std::string::npos) << message;

    start_audio(*audio, running, view);
    EXPECT_FALSE(running.load());
    ASSERT_EQ(view.messages().size(), 2u);
    EXPECT_NE(view.messages()[1].find("session manager"), std::string::npos) << view.messages()[1];
    stop_audio(*audio, running, view);
}

// A stream that ends because its server went away (here PipeWire's pulse
// server, whose reason ends "(connection error).") says so with one full stop.
TEST(ServerRowsFaults, AGoneServersMessageEndsWithOneFullStop) {
    PipeWireServer server;
    AlsaSandbox alsa({{"pulse", DeviceKind::duplex, {}}});
    auto audio = std::make_unique<AudioControl>(BlockCallback{pass_through, nullptr});
    RecordingView view;
    std::atomic<bool> running{false};
    list_audio_devices(*audio, view);
    view.select("pulse", "pulse");
    start_audio(*audio, running, view);
    ASSERT_TRUE(wait_for_callbacks(audio->health, 10)) << server.logs();
    server.kill(PipeWireServer::Daemon::pulse);
    ASSERT_TRUE(ends_within(*audio, running, view, std::chrono::seconds(3)));
    ASSERT_EQ(view.messages().size(), 1u);
    const std::string message = view.messages()[0];
    EXPECT_EQ(message.find(".."), std::string::npos) << message;
    EXPECT_NE(message.find(".\nCheck the device"), std::string::npos) << message;
}

}  // namespace
}  // namespace vortane::test
