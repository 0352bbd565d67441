// SPDX-License-Identifier: GPL-3.0-or-later
// Real streams through a real-time clocked graph: a private JACK server with
// its dummy backend at 10240 Hz, PortAudio's JACK host API, and a probe client
// patched in between the stream and the system ports, which plays a known
// signal into the stream and records what comes out.
//
// Each test prints the end-to-end delay it measured and PortAudio's own
// latency figures for the stream; the delay is not checked against a bound.
// The program's stream runs in its stream host process (client "Vortane"),
// the plain one in the test's own process.
//
// What PortAudio does on JACK that matters here:
// - The stream's float samples are converted to 16 bits with dither unless
//   the stream is opened with paDitherOff; the program opens it without, so
//   its input differs from the played signal by up to one step where the
//   signal is not zero.
// - When the server dies, Pa_IsStreamActive turns 0 at once, the stream-
//   finished callback is not called, Pa_IsStreamStopped stays 0, and
//   Pa_StopStream then blocks (the library waits for a process cycle that
//   never comes, for up to 10 minutes).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pa_jack.h>
#include <portaudio.h>

#include "audio/audio_stream.h"
#include "engine/engine.h"
#include "tests/audio/jack_probe.h"
#include "tests/audio/jack_server.h"
#include "tests/audio/recording_view.h"
#include "tests/audio/signal_delay.h"

namespace vortane::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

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

// The float that PortAudio's plain conversion to 16 bits (x * 32767, cut
// toward zero) turns back into v: half a step away from zero, well clear of
// rounding.
float to_float(int16_t v) {
    const float half = v > 0 ? 0.5f : v < 0 ? -0.5f : 0.0f;
    return (static_cast<float>(v) + half) / 32767.0f;
}

std::vector<float> to_float(const std::vector<int16_t>& samples) {
    std::vector<float> out;
    for (const int16_t v : samples) out.push_back(to_float(v));
    return out;
}

// PortAudio turns 16 bits into float as v / 32768, exactly.
std::vector<int> to_int(const std::vector<float>& samples) {
    std::vector<int> out;
    for (const float x : samples) out.push_back(static_cast<int>(std::lround(x * 32768.0f)));
    return out;
}

struct Take {
    size_t delay = 0;
    std::vector<int> left;   // what the stream played, as 16-bit values
    std::vector<int> right;
};

// Plays the signal into the stream of the named JACK client through the probe
// and records the stream's output; the delay is found on the channel named by
// delay_from.
Take play_through(JackProbe& probe, const char* client, const StereoSignal& signal,
                  const std::vector<int16_t>& delay_from) {
    probe.patch_into(client);
    const size_t frames = signal.left.size() + 4096;  // room for the longest delay seen (3072 frames)
    probe.play({to_float(signal.left), to_float(signal.right)}, frames);
    if (!probe.wait_recorded(frames, seconds(20))) {
        ADD_FAILURE() << "recorded only " << probe.recorded() << " of " << frames << " frames";
        return {};
    }
    Take take;
    take.left = to_int(probe.recording(0, frames));
    take.right = to_int(probe.recording(1, frames));
    const std::optional<size_t> delay = find_delay(to_float(delay_from), probe.recording(1, frames));
    if (!delay) {
        ADD_FAILURE() << "the played signal is not in the recording";
        return {};
    }
    take.delay = *delay;
    return take;
}

// reported: input plus output latency as the library reports them, seconds.
void print_figures(const char* what, int period, const Take& take, double reported) {
    std::printf("[ figures  ] %s, JACK period %d: end-to-end delay %zu frames = %.1f ms; "
                "PortAudio reports input plus output latency %.1f ms\n",
                what, period, take.delay, 1000.0 * static_cast<double>(take.delay) / kSampleRate,
                1000.0 * reported);
}

double reported_latency(PaStream* stream) {
    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    return info != nullptr ? info->inputLatency + info->outputLatency : 0.0;
}

// The JACK device of the server's own ports ("system").
PaDeviceIndex jack_system_device() {
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->hostApi == jack && std::string(info->name) == "system") return i;
    }
    return paNoDevice;
}

int row_of(const std::vector<int>& devices, PaDeviceIndex device) {
    for (size_t r = 0; r < devices.size(); ++r) {
        if (devices[r] == device) return static_cast<int>(r);
    }
    return -1;
}

JackServerOptions with_period(int period) {
    JackServerOptions options;
    options.period = period;
    return options;
}

// The JACK period: 128 frames (8 cycles per stream block) or 1024 (one).
class JackStream : public ::testing::TestWithParam<int> {
protected:
    JackStream() : server(with_period(GetParam())) { prepare_audio_environment(); }

    JackServer server;
    // Opened before PortAudio starts, so PortAudio also lists it as a device.
    JackProbe probe;
};

TEST_P(JackStream, ProgramStreamPlaysChannelOneOnBothOutputs) {
    RecordingView view;
    Engine engine;  // closes the stream and shuts PortAudio down before the rest goes
    ProcessingState& state = engine.state;
    AudioControl& audio = engine.audio;
    audio.stream_host = VORTANE_TEST_STREAM_HOST;
    Taps pass_through{};
    pass_through[kFilterLength - 1] = 1.0;  // output = the newest sample
    state.active_taps.install(pass_through);

    list_audio_devices(audio, view);
    const PaDeviceIndex system = jack_system_device();
    ASSERT_NE(system, paNoDevice) << "PortAudio lists no JACK device";
    view.input_selection = row_of(audio.input_devices, system);
    view.output_selection = row_of(audio.output_devices, system);
    start_audio(audio, state.running, view);
    ASSERT_EQ(view.events, (std::vector<std::string>{"clear", "ON"}));

    const StereoSignal signal = test_signal();
    const Take take = play_through(probe, kJackClientName, signal, signal.right);
    const double reported = audio.relay.latency();
    stop_audio(audio, state.running, view);
    ASSERT_FALSE(take.left.empty());
    print_figures("program stream", GetParam(), take, reported);

    // The stream runs without dither: every sample comes back exactly.
    for (size_t k = 0; k < take.right.size(); ++k) {
        ASSERT_EQ(take.left[k], take.right[k]) << "frame " << k << ": the two outputs differ";
        const bool in_signal = k >= take.delay && k - take.delay < signal.right.size();
        const int expected = in_signal ? signal.right[k - take.delay] : 0;
        ASSERT_EQ(take.right[k], expected) << "frame " << k;
    }
}

// The same path without the program's code: a plain 16-bit pass-through of
// both channels, opened with dither off, gives back exactly what was played.
std::atomic<long> pass_through_calls{0};

int pass_through(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void*) {
    pass_through_calls.fetch_add(1, std::memory_order_relaxed);
    if (input != nullptr) {
        std::memcpy(output, input, frames * kChannels * sizeof(int16_t));
    } else {
        std::memset(output, 0, frames * kChannels * sizeof(int16_t));
    }
    return paContinue;
}

// Opens a 2 x 16-bit full-duplex stream on the JACK system device with the
// program's block length, as the program does but with the given flags.
PaStream* open_pass_through(PaStreamFlags flags) {
    const PaDeviceIndex system = jack_system_device();
    if (system == paNoDevice) return nullptr;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(system);
    const PaStreamParameters in{system, kChannels, paInt16, info->defaultLowInputLatency, nullptr};
    const PaStreamParameters out{system, kChannels, paInt16, info->defaultLowOutputLatency, nullptr};
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, &in, &out, kSampleRate, kBlockLength, flags, pass_through, nullptr) != paNoError) {
        return nullptr;
    }
    return stream;
}

TEST_P(JackStream, PlainPassThroughWithoutDitherIsBitExact) {
    PaJack_SetClientName("PortAudio");  // the library's own name, whatever an earlier test chose
    ASSERT_EQ(Pa_Initialize(), paNoError);
    PaStream* stream = open_pass_through(paDitherOff | paClipOff);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);

    const StereoSignal signal = test_signal();
    const Take take = play_through(probe, "PortAudio", signal, signal.right);
    Pa_StopStream(stream);
    if (!take.left.empty()) print_figures("plain pass-through", GetParam(), take, reported_latency(stream));
    Pa_CloseStream(stream);
    Pa_Terminate();
    ASSERT_FALSE(take.left.empty());

    for (size_t k = 0; k < take.right.size(); ++k) {
        const bool in_signal = k >= take.delay && k - take.delay < signal.right.size();
        ASSERT_EQ(take.left[k], in_signal ? signal.left[k - take.delay] : 0) << "left, frame " << k;
        ASSERT_EQ(take.right[k], in_signal ? signal.right[k - take.delay] : 0) << "right, frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, JackStream, ::testing::Values(128, 1024),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "period" + std::to_string(info.param);
                         });

std::atomic<bool> stream_finished{false};

void on_stream_finished(void*) { stream_finished.store(true); }

// What PortAudio shows of a server that dies under a running stream. Runs in
// a child process: after the server is gone the stream can be neither
// stopped nor closed (both block), so the child leaves without cleaning up.
void kill_server_under_running_stream() {
    JackServer server;
    prepare_audio_environment();
    if (Pa_Initialize() != paNoError) _exit(2);
    PaStream* stream = open_pass_through(paNoFlag);
    if (stream == nullptr) _exit(3);
    Pa_SetStreamFinishedCallback(stream, on_stream_finished);
    if (Pa_StartStream(stream) != paNoError) _exit(4);
    const auto started = std::chrono::steady_clock::now();
    while (pass_through_calls.load() < 3 && std::chrono::steady_clock::now() - started < seconds(10)) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (pass_through_calls.load() < 3) _exit(5);
    const int active_before = Pa_IsStreamActive(stream);

    server.kill();
    const auto killed = std::chrono::steady_clock::now();
    while (Pa_IsStreamActive(stream) == 1 && std::chrono::steady_clock::now() - killed < seconds(10)) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    const int active_after = Pa_IsStreamActive(stream);
    const int stopped_after = Pa_IsStreamStopped(stream);
    const long calls = pass_through_calls.load();
    std::this_thread::sleep_for(milliseconds(200));
    std::fprintf(stderr,
                 "before: Pa_IsStreamActive %d; after the kill: Pa_IsStreamActive %d, Pa_IsStreamStopped %d, "
                 "finished callback %s, callbacks %s\n",
                 active_before, active_after, stopped_after, stream_finished.load() ? "called" : "not called",
                 pass_through_calls.load() == calls ? "stopped" : "still coming");

    // Whether Pa_StopStream returns: watched from here for two seconds.
    std::atomic<bool> returned{false};
    std::thread([&] {
        Pa_StopStream(stream);
        returned.store(true);
    }).detach();
    const auto asked = std::chrono::steady_clock::now();
    while (!returned.load() && std::chrono::steady_clock::now() - asked < seconds(2)) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    std::fprintf(stderr, "Pa_StopStream %s\n", returned.load() ? "returned" : "still blocked after 2 s");
    std::fflush(stderr);
    _exit(active_before == 1 && active_after == 0 ? 0 : 1);
}

TEST(JackServerDeath, RunningStreamTurnsInactiveWithoutAFinishedCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child abandons the dead client's threads on purpose; under
    // ThreadSanitizer that must not count as a leak. The child is a new run
    // of this program, so only it reads the option.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    const std::string options = std::string(tsan != nullptr ? tsan : "") + " report_thread_leaks=0";
    setenv("TSAN_OPTIONS", options.c_str(), 1);
    EXPECT_EXIT(kill_server_under_running_stream(), ::testing::ExitedWithCode(0),
                "after the kill: Pa_IsStreamActive 0");
}


// The program's stream host: what Start says when it cannot run, and what the
// watch says when it ends under a running stream.
class JackStreamHost : public ::testing::Test {
protected:
    JackStreamHost() { prepare_audio_environment(); }

    void start_on_system() {
        list_audio_devices(engine.audio, view);
        view.select("system", "system");
        ASSERT_GE(view.input_selection, 0);
        start_audio(engine.audio, engine.state.running, view);
    }

    JackServer server;
    Engine engine;
    RecordingView view;
};

TEST_F(JackStreamHost, MissingHostProgramIsReportedAndStartEndsStopped) {
    engine.audio.stream_host = "/nonexistent/vortane-stream-host";
    start_on_system();
    EXPECT_EQ(view.events, (std::vector<std::string>{
                               "clear", "ON",
                               "message: The JACK stream host could not be started: "
                               "/nonexistent/vortane-stream-host: No such file or directory\n",
                               "OFF"}));
    EXPECT_FALSE(engine.state.running.load());
    EXPECT_FALSE(engine.audio.relay.active());
    // Without its host the control cannot tell whether the server is still
    // there, and so would leave PortAudio running for the next test.
    engine.audio.stream_host = VORTANE_TEST_STREAM_HOST;
}

TEST_F(JackStreamHost, HostThatDiesIsNoticedAndStartRunsANewOne) {
    engine.audio.stream_host = VORTANE_TEST_STREAM_HOST;
    start_on_system();
    ASSERT_TRUE(engine.state.running.load()) << view.events.back();
    const pid_t first = engine.audio.relay.host_pid();
    ASSERT_GT(first, 0);
    EXPECT_FALSE(watch_audio(engine.audio, engine.state.running, view));

    kill(first, SIGKILL);
    bool noticed = false;
    for (int i = 0; i < 100 && !noticed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        noticed = watch_audio(engine.audio, engine.state.running, view);
    }
    ASSERT_TRUE(noticed);
    EXPECT_FALSE(engine.state.running.load());
    EXPECT_EQ(view.messages(), (std::vector<std::string>{
                                   "The audio stream stopped: system / system: the JACK stream host ended.\n"
                                   "Check the device and press Start to try again.\n"}));
    EXPECT_EQ(stream_status(engine.audio, engine.state.running.load()), "Stopped");

    start_audio(engine.audio, engine.state.running, view);
    ASSERT_TRUE(engine.state.running.load()) << view.events.back();
    EXPECT_NE(engine.audio.relay.host_pid(), first);
    const uint64_t before = engine.audio.health.callbacks.load();
    for (int i = 0; i < 200 && engine.audio.health.callbacks.load() < before + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(engine.audio.health.callbacks.load(), before + 3);
    stop_audio(engine.audio, engine.state.running, view);
    EXPECT_FALSE(engine.audio.relay.active());
}

// A window thread slower than the buffers: the host does not wait for it
// beyond a buffer's time, plays silence instead and counts the buffers lost;
// the stream keeps running and stops at once.
std::atomic<int> slow_blocks{0};

int slow_block(const int16_t*, int16_t* output, unsigned long frames, void*) {
    slow_blocks.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // a buffer lasts 100 ms
    std::memset(output, 0, frames * kChannels * sizeof(int16_t));
    return 0;
}

TEST_F(JackStreamHost, LateWindowCostsCountedSilenceNotAStalledStream) {
    std::atomic<bool> running{false};
    AudioControl slow(BlockCallback{slow_block, nullptr});
    slow.stream_host = VORTANE_TEST_STREAM_HOST;
    list_audio_devices(slow, view);
    view.select("system", "system");
    start_audio(slow, running, view);
    ASSERT_TRUE(running.load()) << view.events.back();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(watch_audio(slow, running, view));
    EXPECT_TRUE(running.load());
    const uint64_t lost = slow.health.dropouts.load();
    std::printf("[ figures  ] 2 s with 250 ms blocks: %d blocks run, %llu buffers played as silence\n",
                slow_blocks.load(), static_cast<unsigned long long>(lost));
    EXPECT_GE(slow_blocks.load(), 5);
    EXPECT_GE(lost, 5u);  // 20 buffers came, at most one in three was answered
    const auto before_stop = std::chrono::steady_clock::now();
    stop_audio(slow, running, view);
    EXPECT_LT(std::chrono::steady_clock::now() - before_stop, std::chrono::seconds(3));
    EXPECT_FALSE(slow.relay.active());
}

}  // namespace
}  // namespace vortane::test
