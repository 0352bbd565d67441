// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-stream-host: runs one JACK stream for the vortane window, which
// starts it with the shared relay memory on descriptor 3. Each buffer goes to
// the window and back within the buffer's time (silence when the window is
// late); the stream ends when the window asks, when the window's process
// ends, or by itself when the server goes, and then this process ends too.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include "audio/audio_stream.h"
#include "audio/relay_channel.h"

namespace vortane {
namespace {

int relay_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* user_data) {
    RelayChannel& ch = *static_cast<RelayChannel*>(user_data);
    auto* out = static_cast<int16_t*>(output);
    const size_t bytes = frames * kStreamChannels * sizeof(int16_t);
    const uint32_t last = ch.posted.load(std::memory_order_relaxed);  // only this thread raises it
    // The window still works on an earlier buffer, or the buffer cannot fit.
    if (frames > kRelayMaxFrames || ch.done.load(std::memory_order_acquire) != last) {
        std::memset(out, 0, bytes);
        ch.late.fetch_add(1, std::memory_order_relaxed);
        return paContinue;
    }
    if (input != nullptr) {
        std::memcpy(ch.input, input, bytes);
    } else {
        std::memset(ch.input, 0, bytes);
    }
    ch.frames = static_cast<uint32_t>(frames);
    ch.flags = static_cast<uint32_t>(flags);
    const uint32_t next = last + 1;
    ch.posted.store(next, std::memory_order_release);
    relay_wake(ch.posted);

    // The graph must not stall on the window: wait at most one buffer's time.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::nanoseconds(static_cast<int64_t>(frames) * 1000000000 / kStreamRate);
    while (ch.done.load(std::memory_order_acquire) != next) {
        const int64_t left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            std::memset(out, 0, bytes);
            ch.late.fetch_add(1, std::memory_order_relaxed);
            return paContinue;
        }
        relay_wait(ch.done, last, left);
    }
    std::memcpy(out, ch.output, bytes);
    return paContinue;
}

// The JACK device of that name with two channels in the wanted direction.
PaDeviceIndex jack_device(const char* name, bool is_input) {
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || info->name == nullptr || std::strcmp(info->name, name) != 0) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (api == nullptr || api->type != paJACK) continue;
        if ((is_input ? info->maxInputChannels : info->maxOutputChannels) >= kStreamChannels) return i;
    }
    return paNoDevice;
}

void say(RelayChannel& ch, const std::string& text) {
    std::snprintf(ch.message, sizeof ch.message, "%s", text.c_str());
}

void finish(RelayChannel& ch, RelayPhase phase) {
    ch.phase.store(phase, std::memory_order_release);
    relay_wake(ch.phase);
}

// Reports the library's error and shuts the library down (harmless when it
// never started).
int fail(RelayChannel& ch, PaError error) {
    ch.error = error;
    say(ch, std::string("PortAudio error: ") + Pa_GetErrorText(error) + "\n");
    finish(ch, kRelayFailed);
    Pa_Terminate();
    return 1;
}

int run(RelayChannel& ch) {
    prepare_audio_environment();
    PaJack_SetClientName(kJackClientName);
    PaError err = Pa_Initialize();
    if (err != paNoError) return fail(ch, err);
    ch.input_device[sizeof ch.input_device - 1] = '\0';
    ch.output_device[sizeof ch.output_device - 1] = '\0';
    const PaDeviceIndex input_device = jack_device(ch.input_device, true);
    const PaDeviceIndex output_device = jack_device(ch.output_device, false);
    if (input_device == paNoDevice || output_device == paNoDevice) {
        say(ch, std::string("The JACK device \"") + (input_device == paNoDevice ? ch.input_device : ch.output_device) +
                    "\" is not there now. Is the JACK server running?\n");
        finish(ch, kRelayFailed);
        Pa_Terminate();
        return 1;
    }
    const PaStreamParameters in = stream_parameters(input_device, true);
    const PaStreamParameters out = stream_parameters(output_device, false);
    PaStream* stream = nullptr;
    err = Pa_OpenStream(&stream, &in, &out, static_cast<double>(kStreamRate), ch.frames_per_buffer, paDitherOff,
                        relay_callback, &ch);
    if (err != paNoError) return fail(ch, err);
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream)) {
        ch.input_latency = info->inputLatency;
        ch.output_latency = info->outputLatency;
    }
    err = Pa_StartStream(stream);
    if (err != paNoError) return fail(ch, err);
    finish(ch, kRelayRunning);

    for (;;) {
        relay_wait(ch.quit, 0, 20000000);
        if (ch.quit.load(std::memory_order_acquire) != 0) break;
        const PaError active = Pa_IsStreamActive(stream);
        if (active != 1) {
            say(ch, active < 0 ? Pa_GetErrorText(active) : "the device or the sound server stopped delivering audio");
            finish(ch, kRelayDied);
            // Stopping or closing would wait for a server that is gone.
            std::_Exit(0);
        }
    }
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
    finish(ch, kRelayClosed);
    return 0;
}

}  // namespace
}  // namespace vortane

// --has-jack-client NAME: exit 0 when the JACK server reachable now has a
// client of that name. The window asks before it shuts PortAudio down: the
// library's JACK layer aborts or crashes the process when it closes a client
// whose server has died.
int has_jack_client(const char* name) {
    vortane::prepare_audio_environment();
    jack_status_t status{};
    jack_client_t* client = jack_client_open("vortane-check", JackNoStartServer, &status);
    if (client == nullptr) return 1;
    char* uuid = jack_get_uuid_for_client_name(client, name);
    const bool present = uuid != nullptr;
    jack_free(uuid);
    jack_client_close(client);
    return present ? 0 : 1;
}

int main(int argc, char** argv) {
    using namespace vortane;
    if (argc == 3 && std::strcmp(argv[1], "--has-jack-client") == 0) return has_jack_client(argv[2]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the window's process gone: so is this one
    struct stat shared {};
    if (fstat(kRelayDescriptor, &shared) != 0 || static_cast<size_t>(shared.st_size) != sizeof(RelayChannel)) {
        std::fprintf(stderr, "vortane-stream-host: runs JACK streams for the vortane window; it is not run by hand.\n");
        return 2;
    }
    void* memory = mmap(nullptr, sizeof(RelayChannel), PROT_READ | PROT_WRITE, MAP_SHARED, kRelayDescriptor, 0);
    close(kRelayDescriptor);
    if (memory == MAP_FAILED) return 2;
    auto& ch = *static_cast<RelayChannel*>(memory);
    if (ch.magic != kRelayMagic || ch.frames_per_buffer == 0 || ch.frames_per_buffer > kRelayMaxFrames) return 2;
    if (getppid() != ch.window_pid) return 1;  // the window ended before this process could follow it
    return run(ch);
}
