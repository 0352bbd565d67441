// SPDX-License-Identifier: GPL-3.0-or-later
// Start on the desktop servers' rows ("pipewire", "pulse", "default") streams
// through the server's own API while the server is there: the blocks come
// from PipeWire's graph and nothing reaches ALSA's device of the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <atomic>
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
