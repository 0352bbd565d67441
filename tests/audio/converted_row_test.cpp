// SPDX-License-Identifier: GPL-3.0-or-later
// A PortAudio (ALSA) row that refuses 10240 Hz: ALSA's JACK plug-in on a
// private JACK server at 48000 Hz, a userspace device that takes the server's
// rate only. Its capture ports are fed by the probe client and its playback
// ports go back to the probe, so the stream's audio runs probe -> device ->
// PortAudio -> rate adapter -> block callback -> rate adapter -> device ->
// probe.
//
// The library is initialised here with the test's server in reach of ALSA's
// devices: the program's own listing keeps all JACK clients of the library
// away from servers (see list_audio_devices), which keeps this device out of
// its lists.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include "audio/audio_stream.h"
#include "audio/portaudio_stream.h"
#include "audio/rate_adapter.h"
#include "tests/support/alsa_sandbox.h"
#include "tests/support/jack_probe.h"
#include "tests/support/jack_server.h"
#include "tests/support/tone_fit.h"

namespace vortane::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kRow = "jackrow";
const std::string kRefusedClientName(jack_client_name_size(), 'x');

// The device, wired to the probe's ports, and a null default device.
AlsaSandbox::RawConfig jack_device(const std::string& probe) {
    return {"pcm." + std::string(kRow) + " {\n  type jack\n" +
            "  capture_ports { 0 " + probe + ":play_1 1 " + probe + ":play_2 }\n" +
            "  playback_ports { 0 " + probe + ":record_1 1 " + probe + ":record_2 }\n}\n" +
            "pcm.default { type null }\n"};
}

JackServerOptions graph(int rate, int period) {
    JackServerOptions options;
    options.sample_rate = rate;
    options.period = period;
    return options;
}

// The blocks pass through unchanged.
int pass_through(const int16_t* input, int16_t* output, unsigned long frames, void*) {
    std::memcpy(output, input, frames * 2 * sizeof(int16_t));
    return 0;
}

// The server and the probe are up before the library lists the devices (it
// opens each one to learn its rates).
class ConvertedRow : public ::testing::Test {
protected:
    ConvertedRow() : server(graph(48000, 1024)), probe(std::make_unique<JackProbe>()), alsa(jack_device(probe->name())) {
        prepare_audio_environment();
        // A name the server refuses (one character too long) keeps the
        // library's own JACK client off the server, which it would not let
        // go of when the server is started again.
        PaJack_SetClientName(kRefusedClientName.c_str());
        initialised = Pa_Initialize() == paNoError;
        for (PaDeviceIndex i = 0; initialised && i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
            if (api != nullptr && api->type == paALSA && std::string(info->name) == kRow) device = i;
        }
        stream = std::make_unique<PortAudioStream>(device, device);
    }
    ~ConvertedRow() override {
        stream.reset();
        if (initialised) Pa_Terminate();
    }

    bool start(std::string& message) {
        request.frames = kStreamBlock;
        request.callback = {pass_through, nullptr};
        request.health = &health;
        health.reset(kStreamBlock);
        return stream->start(request, message);
    }

    bool wait_for_callbacks(uint64_t count) {
        const uint64_t target = health.callbacks.load() + count;
        for (int i = 0; i < 500 && health.callbacks.load() < target; ++i) std::this_thread::sleep_for(milliseconds(10));
        return health.callbacks.load() >= target;
    }

    JackServer server;
    std::unique_ptr<JackProbe> probe;
    AlsaSandbox alsa;
    bool initialised = false;
    PaDeviceIndex device = paNoDevice;
    StreamHealth health;
    DuplexRequest request{};
    std::unique_ptr<PortAudioStream> stream;
};

TEST_F(ConvertedRow, OpensAtTheDevicesRateAndTonesComeBackAtTheirLevel) {
    ASSERT_NE(device, paNoDevice) << "the device is not listed";
    std::string message;
    ASSERT_TRUE(start(message)) << message;
    EXPECT_EQ(stream->device_rate(), 48000.0);

    // Tones on each channel come back on it, at their level, with no more
    // than the converters' error.
    const double rate = 48000;
    const std::vector<double> freqs = {1, 440, 1250, 3100};
    const double amplitude = 0.2;
    const size_t frames = static_cast<size_t>(4 * rate);
    const std::vector<float> tones = tone_sum(freqs, amplitude, rate, frames);
    probe->play({tones, tones}, frames);
    ASSERT_TRUE(probe->wait_recorded(frames, seconds(30)));
    const double said = stream->latency();
    RateAdapter conversion;  // as the stream prepares its own
    std::string error;
    const auto period = static_cast<unsigned long>(std::lround(kStreamBlock * rate / kStreamRate));
    ASSERT_TRUE(conversion.prepare(48000, period, period, kStreamBlock, error)) << error;
    for (int channel = 0; channel < 2; ++channel) {
        const ToneFit fit = fit_tones(probe->recording(channel, frames), static_cast<size_t>(2 * rate),
                                      static_cast<size_t>(4 * rate), freqs, amplitude, rate);
        for (size_t i = 0; i < freqs.size(); ++i)
            EXPECT_NEAR(fit.level_db[i], 0.0, 0.1) << "channel " << channel << ", " << freqs[i] << " Hz";
        EXPECT_LT(fit.residual_db, -80.0) << "channel " << channel;
        // The 1 Hz tone's phase: the delay through the whole path.
        std::printf("[ figures  ] ALSA JACK device at 48000 Hz, channel %d: through the path %.0f frames = %.1f ms; "
                    "latency() %.1f ms, of which the rate adapter (block and converters) %.1f ms; residual %.1f dB\n",
                    channel, fit.delay_frames, 1000.0 * fit.delay_frames / rate, 1000.0 * said,
                    1000.0 * conversion.latency(), fit.residual_db);
    }
    // What the stream says agrees with the delay through it, to within a
    // period of the server, and counts the conversion.
    const double through = fit_tones(probe->recording(1, frames), static_cast<size_t>(2 * rate),
                                     static_cast<size_t>(4 * rate), freqs, amplitude, rate).delay_frames / rate;
    EXPECT_NEAR(said, through, server.period() / rate);
    EXPECT_GT(said, conversion.latency());
    std::string reason;
    EXPECT_EQ(stream->condition(reason), StreamCondition::running) << reason;
    EXPECT_EQ(health.dropouts.load(), 0u);
    stream->stop();
}

// The device's server started again at another rate after the library
// listed the device: its listed rate is refused now.
struct Restart {
    int rate;
    bool opens;  // a common rate, which is tried; else none is taken
};

class ConvertedRowRestarted : public ConvertedRow, public ::testing::WithParamInterface<Restart> {};

TEST_P(ConvertedRowRestarted, OpensAtARateTheDeviceTakesNowOrNamesTheRates) {
    ASSERT_NE(device, paNoDevice) << "the device is not listed";
    probe.reset();
    server.stop();
    server.set_sample_rate(GetParam().rate);
    server.start();
    probe = std::make_unique<JackProbe>();

    std::string message;
    const bool started = start(message);
    if (GetParam().opens) {
        ASSERT_TRUE(started) << message;
        EXPECT_EQ(stream->device_rate(), GetParam().rate);
        EXPECT_TRUE(wait_for_callbacks(5));
        stream->stop();
    } else {
        EXPECT_FALSE(started);
        EXPECT_EQ(message,
                  "PortAudio error: Invalid sample rate\n"
                  "The devices take none of the rates asked (10240, 48000, 44100, 96000, 88200, 32000, 22050, 16000, "
                  "11025, 8000, 192000, 176400 Hz) together; the input takes none of them, the output none of "
                  "them.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ConvertedRowRestarted, ::testing::Values(Restart{22050, true}, Restart{12000, false}),
                         [](const ::testing::TestParamInfo<Restart>& info) {
                             return std::to_string(info.param.rate) + "Hz";
                         });

}  // namespace
}  // namespace vortane::test
