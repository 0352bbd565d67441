// SPDX-License-Identifier: GPL-3.0-or-later
// The program's JACK client through a real-time clocked graph: a private JACK
// server with its dummy backend, at 10240 Hz (no rate conversion) and at
// 48000 Hz, periods of 128 and 1024 frames, and a probe client patched in
// between the stream and the system ports, which plays a known signal into
// the stream and records what comes out. Then the server dies under a running
// stream, and hangs (SIGSTOP) under one.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_stream.h"
#include "audio/bounded_call.h"
#include "audio/jack_stream.h"
#include "receiver/engine.h"
#include "tests/support/alsa_sandbox.h"
#include "tests/support/jack_probe.h"
#include "tests/support/jack_server.h"
#include "tests/support/recording_view.h"
#include "tests/support/signal_delay.h"
#include "tests/support/stream_checks.h"
#include "tests/support/tone_fit.h"

namespace vortane::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Two channels of 16-bit samples: noise, a stretch of silence, noise again.
struct StereoSignal {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
};

StereoSignal test_signal() {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> level(-12000, 12000);
    StereoSignal s;
    for (int k = 0; k < 6000; ++k) {
        const bool silent = k >= 3000 && k < 4000;
        s.left.push_back(silent ? 0 : static_cast<int16_t>(level(random)));
        s.right.push_back(silent ? 0 : static_cast<int16_t>(level(random)));
    }
    return s;
}

// A 16-bit v is played as v / 32768, and the stream's output v comes back so.
std::vector<float> to_float(const std::vector<int16_t>& samples) {
    std::vector<float> out;
    for (const int16_t v : samples) out.push_back(static_cast<float>(v) / 32768.0f);
    return out;
}

std::vector<int> to_int(const std::vector<float>& samples) {
    std::vector<int> out;
    for (const float x : samples) out.push_back(static_cast<int>(std::lround(x * 32768.0f)));
    return out;
}

JackServerOptions server_options(int rate, int period) {
    JackServerOptions options;
    options.sample_rate = rate;
    options.period = period;
    return options;
}

// The engine with a pass-through filter (the output is the newest sample),
// started on the server's "system" rows. ALSA gets a private configuration,
// so the system's ALSA plug-ins (its own "jack" and "pulse" devices) are not
// probed while the devices are listed.
struct RunningStream {
    explicit RunningStream(bool low_latency = false) {
        Taps pass_through{};
        pass_through[kFilterLength - 1] = 1.0;
        engine.state.active_taps.install(pass_through);
        engine.audio.low_latency = low_latency;
        list_audio_devices(engine.audio, view);
        view.select("system", "system");
    }
    bool start() {
        start_audio(engine.audio, engine.state.running, view);
        return engine.state.running.load();
    }
    bool wait_for_callbacks(uint64_t count) {
        const uint64_t target = engine.audio.health.callbacks.load() + count;
        for (int i = 0; i < 500 && engine.audio.health.callbacks.load() < target; ++i)
            std::this_thread::sleep_for(milliseconds(10));
        return engine.audio.health.callbacks.load() >= target;
    }

    AlsaSandbox alsa{std::vector<SandboxDevice>{}};  // outlives the engine, which shuts the library down
    RecordingView view;
    Engine engine;
};

struct Graph {
    int rate;
    int period;
};

class JackClientStream : public ::testing::TestWithParam<Graph> {
protected:
    JackClientStream() : server(server_options(GetParam().rate, GetParam().period)) { prepare_audio_environment(); }

    JackServer server;
    JackProbe probe;
};

TEST_P(JackClientStream, ListsTheServersClientsAndStreamsChannelOneToBothOutputs) {
    RunningStream stream;
    EXPECT_EQ(stream.view.input_rows.back(), "vortane_probe");
    ASSERT_GE(stream.view.input_selection, 0) << "no JACK row \"system\" for the input";
    ASSERT_GE(stream.view.output_selection, 0) << "no JACK row \"system\" for the output";
    ASSERT_TRUE(stream.start()) << stream.view.events.back();
    EXPECT_EQ(stream.view.events, (std::vector<std::string>{"clear", "ON"}));
    EXPECT_EQ(stream.engine.audio.stream->device_rate(), GetParam().rate);
    probe.patch_into(kJackClientName);

    if (GetParam().rate == 10240) {
        // No conversion: every sample comes back exactly, and nothing else
        // (the silent stretch stays silent: no period is played twice).
        const StereoSignal signal = test_signal();
        const size_t frames = signal.right.size() + 4096;
        probe.play({to_float(signal.left), to_float(signal.right)}, frames);
        ASSERT_TRUE(probe.wait_recorded(frames, seconds(20)));
        const std::vector<int> left = to_int(probe.recording(0, frames));
        const std::vector<int> right = to_int(probe.recording(1, frames));
        const std::optional<size_t> delay = find_delay(to_float(signal.right), probe.recording(1, frames));
        ASSERT_TRUE(delay.has_value()) << "the played signal is not in the recording";
        const double said = stream.engine.audio.stream->latency();
        std::printf("[ figures  ] 10240 Hz, period %d: through the graph %zu frames = %.1f ms; latency() %.1f ms\n",
                    GetParam().period, *delay, 1000.0 * *delay / 10240, 1000.0 * said);
        for (size_t k = 0; k < right.size(); ++k) {
            ASSERT_EQ(left[k], right[k]) << "frame " << k << ": the two outputs differ";
            const bool in_signal = k >= *delay && k - *delay < signal.right.size();
            ASSERT_EQ(right[k], in_signal ? signal.right[k - *delay] : 0) << "frame " << k;
        }
    } else {
        // Converted: tones on the second channel come back on both, at their
        // level, with no more than the converters' and 16 bits' error.
        const double rate = GetParam().rate;
        const std::vector<double> freqs = {5, 440, 1250, 3100};
        const double amplitude = 0.2;
        const size_t frames = static_cast<size_t>(3 * rate);
        const std::vector<float> tones = tone_sum(freqs, amplitude, rate, frames);
        probe.play({std::vector<float>(frames, 0.0f), tones}, frames);
        ASSERT_TRUE(probe.wait_recorded(frames, seconds(20)));
        const double said = stream.engine.audio.stream->latency();
        for (int channel = 0; channel < 2; ++channel) {
            // Seconds 1 and 2 of the recording, fitted tone by tone.
            const ToneFit fit = fit_tones(probe.recording(channel, frames), static_cast<size_t>(rate),
                                          static_cast<size_t>(3 * rate), freqs, amplitude, rate);
            for (size_t i = 0; i < freqs.size(); ++i)
                EXPECT_NEAR(fit.level_db[i], 0.0, 0.1) << "channel " << channel << ", " << freqs[i] << " Hz";
            EXPECT_LT(fit.residual_db, -80.0) << "channel " << channel;
            if (channel == 1) {
                std::printf("[ figures  ] %d Hz, period %d: through the graph %.1f frames = %.1f ms; latency() "
                            "%.1f ms; residual %.1f dB\n",
                            GetParam().rate, GetParam().period, fit.delay_frames, 1000.0 * fit.delay_frames / rate,
                            1000.0 * said, fit.residual_db);
            }
        }
    }
    // This machine's own scheduling stalls may cost a cycle now and then (a
    // late cycle counts, as it should); a miscount would show dozens. Under
    // the sanitizers the path runs several times slower, and cycles of 2.7 ms
    // are then really late: no bound there.
#ifndef VORTANE_SANITIZED_BUILD
    EXPECT_LE(stream.engine.audio.health.dropouts.load(), 2u);
#endif
    EXPECT_FALSE(watch_audio(stream.engine.audio, stream.engine.state.running, stream.view));
    stop_audio(stream.engine.audio, stream.engine.state.running, stream.view);
    EXPECT_EQ(stream.engine.audio.stream, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Graphs, JackClientStream,
                         ::testing::Values(Graph{10240, 128}, Graph{10240, 1024}, Graph{48000, 128},
                                           Graph{48000, 1024}),
                         [](const ::testing::TestParamInfo<Graph>& info) {
                             return std::to_string(info.param.rate) + "Hz_period" +
                                    std::to_string(info.param.period);
                         });

class JackServerFaults : public ::testing::Test {
protected:
    JackServerFaults() : server(server_options(48000, 256)) { prepare_audio_environment(); }

    // Calls watch_audio every 10 ms until it finds the stream dead or limit
    // passes; the time it took.
    std::optional<milliseconds> watch_until_dead(RunningStream& stream, milliseconds limit) {
        const auto begin = Clock::now();
        while (Clock::now() - begin < limit) {
            if (watch_audio(stream.engine.audio, stream.engine.state.running, stream.view))
                return std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
            std::this_thread::sleep_for(milliseconds(10));
        }
        return std::nullopt;
    }

    JackServer server;
};

TEST_F(JackServerFaults, DeadServerShowsOffWithinHalfASecondAndStartWorksOnceItIsBack) {
    RunningStream stream;
    ASSERT_TRUE(stream.start()) << stream.view.events.back();
    ASSERT_TRUE(stream.wait_for_callbacks(3));

    server.kill();
    const std::optional<milliseconds> took = watch_until_dead(stream, milliseconds(500));
    ASSERT_TRUE(took.has_value()) << "still running 500 ms after the server died";
    std::printf("[ figures  ] dead server noticed after %lld ms\n", static_cast<long long>(took->count()));
    EXPECT_FALSE(stream.engine.state.running.load());
    ASSERT_EQ(stream.view.messages().size(), 1u);
    EXPECT_EQ(stream.view.messages()[0].rfind("The audio stream stopped: system / system: the JACK server went away", 0),
              0u)
        << stream.view.messages()[0];
    EXPECT_EQ(stream.view.events.back(), "message: " + stream.view.messages()[0]);
    EXPECT_EQ(stream_status(stream.engine.audio, stream.engine.state.running.load()), "Stopped");

    // While the server is away, Start says so and ends OFF.
    EXPECT_FALSE(stream.start());
    EXPECT_EQ(stream.view.messages().back(),
              "The JACK device \"system\" is not there now. Is the JACK server running?\n");

    server.start();
    ASSERT_TRUE(stream.start()) << stream.view.events.back();
    EXPECT_TRUE(stream.wait_for_callbacks(3));
    stop_audio(stream.engine.audio, stream.engine.state.running, stream.view);
}

// SIGSTOP on the server: no cycle comes. The status line shows a stall, then
// the stream is found dead; no call on the caller's thread waits for the
// server longer than its time limit.
TEST_F(JackServerFaults, HungServerShowsAStallThenOffAndNeverHoldsTheCaller) {
    RunningStream stream;
    ASSERT_TRUE(stream.start()) << stream.view.events.back();
    ASSERT_TRUE(stream.wait_for_callbacks(3));
    EXPECT_EQ(stream_status(stream.engine.audio, true).rfind("Latency ", 0), 0u);

    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    const auto stopped = Clock::now();
    bool stall_shown = false;
    while (!stall_shown && Clock::now() - stopped < seconds(3)) {
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_FALSE(watch_audio(stream.engine.audio, stream.engine.state.running, stream.view));
        stall_shown = stream_status(stream.engine.audio, true).rfind("Stalled \u00b7 dropouts ", 0) == 0;
    }
    EXPECT_TRUE(stall_shown) << stream_status(stream.engine.audio, true);
    const std::optional<milliseconds> took = watch_until_dead(stream, seconds(8));
    ASSERT_TRUE(took.has_value()) << "a hung server was never given up";
    EXPECT_FALSE(stream.engine.state.running.load());
    ASSERT_FALSE(stream.view.messages().empty());
    EXPECT_NE(stream.view.messages().back().find("has run no cycle"), std::string::npos)
        << stream.view.messages().back();
    const auto given_up = Clock::now();
    EXPECT_LT(given_up - stopped, seconds(8));

    // Start and listing while it hangs come back within their limits.
    EXPECT_FALSE(stream.start());
    EXPECT_LT(Clock::now() - given_up, seconds(7));
    EXPECT_EQ(stream.view.messages().back(), "The JACK server did not answer within 5 s. Is it hung?\n");
    EXPECT_FALSE(stream.engine.state.running.load());
    const auto list_asked = Clock::now();
    list_audio_devices(stream.engine.audio, stream.view);
    EXPECT_LT(Clock::now() - list_asked, seconds(4));

    // Once the server answers again, every call it held finishes (none stays
    // stuck on its thread), and Start works as before.
    ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
    const auto resumed = Clock::now();
    while (bounded_calls_running() > 0 && Clock::now() - resumed < seconds(10))
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(bounded_calls_running(), 0) << "calls still held 10 s after the server answered again";
    list_audio_devices(stream.engine.audio, stream.view);
    stream.view.select("system", "system");
    ASSERT_TRUE(stream.start()) << stream.view.events.back();
    EXPECT_TRUE(stream.wait_for_callbacks(3));
    stop_audio(stream.engine.audio, stream.engine.state.running, stream.view);
}

// A stream that misses cycles (its work held up for many periods) counts
// them as dropouts; one that runs clean counts none.
TEST_F(JackServerFaults, MissedCyclesAreCountedAndACleanStartCountsNone) {
    StallOnce stall;
    StreamHealth health;
    JackStream stream;
    DuplexRequest request{"system", "system", kLowLatencyBlock, stall.callback(), &health};
    std::string message;
    ASSERT_TRUE(stream.start(request, message)) << message;
    ASSERT_TRUE(wait_for_callbacks(health, 50));
    EXPECT_EQ(health.dropouts.load(), 0u) << "a start that lost nothing";
    stall.stall_ms = 60;  // about eleven periods of 256 frames at 48 kHz
    ASSERT_TRUE(wait_for_callbacks(health, health.callbacks.load() + 50));
    EXPECT_GE(health.dropouts.load(), 1u);
    stream.stop();
}

// The server hung (SIGSTOP) past Start's time limit and continued (SIGCONT)
// around it, before and after: whichever way the hand-over went, the client
// has one owner. Either Start returned a stream that runs, or it gave up and
// the client the start job opened late is closed by that job: its ports go,
// and no block callback runs once Start has returned.
TEST_F(JackServerFaults, HungServerAnsweringAroundTheStartDeadlineLeavesNoClientBehind) {
    const milliseconds limit(400);
    JackProbe watcher("vortane_watch");
    int given_up = 0;
    for (const int offset_ms : {-20, 0, 5, 15, 40, 120}) {
        SCOPED_TRACE("continued " + std::to_string(offset_ms) + " ms after the deadline");
        std::atomic<int> calls{0};
        const BlockCallback counting{[](const int16_t* in, int16_t* out, unsigned long frames, void* self) {
                                         static_cast<std::atomic<int>*>(self)->fetch_add(1);
                                         return pass_through(in, out, frames, nullptr);
                                     },
                                     &calls};
        StreamHealth health;
        JackStream stream(limit);
        DuplexRequest request{"system", "system", kStreamBlock, counting, &health};
        ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
        const auto begin = Clock::now();
        std::thread resume([&] {
            std::this_thread::sleep_until(begin + limit + milliseconds(offset_ms));
            kill(server.pid(), SIGCONT);
        });
        std::string message;
        const bool started = stream.start(request, message);
        const int calls_at_return = calls.load();
        resume.join();
        if (started) {
            EXPECT_TRUE(wait_for_callbacks(health, 3));
            stream.stop();
        } else {
            ++given_up;
            EXPECT_EQ(message, "The JACK server did not answer within 400 ms. Is it hung?\n");
        }
        // No client of ours is left on the server once the late start job
        // (or stop) is done.
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = watcher.ports_of(kJackClientName, JackPortIsInput).empty() &&
                   watcher.ports_of(kJackClientName, JackPortIsOutput).empty();
            if (!gone) std::this_thread::sleep_for(milliseconds(10));
        }
        EXPECT_TRUE(gone) << "a client was left running on the server";
        // The ports go at the start of the close: its end is left time
        // before the server is stopped again (the client library does not
        // take two closes racing a third client's).
        std::this_thread::sleep_for(milliseconds(300));
        if (!started) {
            EXPECT_EQ(calls.load(), calls_at_return) << "a block callback ran after Start gave up";
        }
    }
    std::printf("[ figures  ] Start gave up in %d of 6 trials around the deadline\n", given_up);
    EXPECT_GE(given_up, 3);
}

}  // namespace
}  // namespace vortane::test
