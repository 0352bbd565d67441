// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_stream.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>
#include <unistd.h>

namespace vortane {

AudioControl::~AudioControl() { close_audio(*this); }

const std::string& listing_client_name() {
    static const std::string name = "vortane-" + std::to_string(getpid());
    return name;
}

void close_audio(AudioControl& audio) {
    audio.relay.stop();
    if (audio.stream != nullptr) Pa_CloseStream(audio.stream);  // aborts it if still running
    audio.stream = nullptr;
    // PortAudio's JACK layer cannot close a client whose server has died (it
    // aborts or crashes): then the library is left as it is, for the process
    // to end with.
    const bool jack_lost = audio.initialised && Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0 &&
                           !jack_client_present(audio.stream_host, listing_client_name());
    if (audio.initialised && !jack_lost) Pa_Terminate();
    audio.initialised = false;
}

namespace {

// Runs on the audio thread (the library's, or the relay's for a JACK stream):
// hands the buffer to the block callback and keeps the health figures. lost
// counts buffers lost before this one that no flag reports.
int run_block(AudioControl& audio, const int16_t* input, int16_t* output, unsigned long frames,
              unsigned long flags, uint64_t lost) {
    StreamHealth& health = audio.health;
    const auto begin = std::chrono::steady_clock::now();
    const int result = audio.callback.process(input, output, frames, audio.callback.context);
    const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - begin).count();
    if (took > health.longest_callback_ns.load(std::memory_order_relaxed))
        health.longest_callback_ns.store(took, std::memory_order_relaxed);
    if (lost != 0) health.late.fetch_add(lost, std::memory_order_relaxed);
    if ((flags & (paInputOverflow | paOutputUnderflow)) != 0) ++lost;
    if (lost != 0) health.dropouts.fetch_add(lost, std::memory_order_relaxed);
    health.callbacks.fetch_add(1, std::memory_order_relaxed);
    return result;
}

int stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* user_data) {
    return run_block(*static_cast<AudioControl*>(user_data), static_cast<const int16_t*>(input),
                     static_cast<int16_t*>(output), frames, flags, 0);
}

// The same for a buffer relayed from the stream host; lost counts the
// buffers the host had to play as silence.
void relay_block(const int16_t* input, int16_t* output, unsigned long frames, unsigned long flags, uint64_t lost,
                 void* context) {
    run_block(*static_cast<AudioControl*>(context), input, output, frames, flags, lost);
}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

// The device for a list row: the table entry for a row of the list, the
// library's default device for that direction when no row is selected.
PaDeviceIndex device_for_row(const std::vector<int>& table, int row, PaDeviceIndex fallback) {
    if (row >= 0 && static_cast<size_t>(row) < table.size()) return table[static_cast<size_t>(row)];
    return fallback;
}

std::string device_name(PaDeviceIndex device) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    return info != nullptr && info->name != nullptr ? info->name : "?";
}

bool on_jack(PaDeviceIndex device) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return api != nullptr && api->type == paJACK;
}

}  // namespace

PaStreamParameters stream_parameters(PaDeviceIndex device, bool is_input) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters p{};
    p.device = device;
    p.channelCount = kStreamChannels;
    p.sampleFormat = paInt16;
    if (info != nullptr) p.suggestedLatency = is_input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

void prepare_audio_environment() {
    setenv("PA_ALSA_PLUGHW", "1", 0);  // keep the user's own choice
    snd_lib_error_set_handler(quiet_alsa);
    jack_set_error_function(quiet_jack);
    jack_set_info_function(quiet_jack);
}

void show_audio_error(AudioView& view, int code) {
    view.show_message(std::string("PortAudio error: ") + Pa_GetErrorText(code) + "\n");
}

void list_audio_devices(AudioControl& audio, AudioView& view) {
    if (!audio.initialised) {
        PaJack_SetClientName(listing_client_name().c_str());
        const PaError err = Pa_Initialize();
        if (err != paNoError) {
            show_audio_error(view, err);
            return;
        }
        audio.initialised = true;
    }

    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count == 0) {
        view.show_message("Pa_CountDevices() returns 0 device");
        return;
    }

    view.clear_device_lists();
    audio.input_devices.clear();
    audio.output_devices.clear();
    // A negative count is an error code in place of a count: nothing to list.
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        const std::string name = info->name != nullptr ? info->name : "";
        if (info->maxInputChannels > 0) {
            view.add_input_row(name);
            audio.input_devices.push_back(i);
        }
        if (info->maxOutputChannels > 0) {
            view.add_output_row(name);
            audio.output_devices.push_back(i);
        }
    }
}

namespace {

// Opens and starts the stream; false (after the message) when that fails.
bool open_stream(AudioControl& audio, AudioView& view) {
    const int input_row = view.selected_input_row();
    const int output_row = view.selected_output_row();

    if (!audio.initialised) {
        show_audio_error(view, paNotInitialized);
        return false;
    }

    // A stream left by an earlier Start has been stopped; release it before
    // the new one replaces it.
    audio.relay.stop();
    if (audio.stream != nullptr) {
        Pa_CloseStream(audio.stream);
        audio.stream = nullptr;
    }

    const PaDeviceIndex input_device = device_for_row(audio.input_devices, input_row, Pa_GetDefaultInputDevice());
    if (input_device == paNoDevice) {
        view.show_message("No input device is selected and there is no default input device.\n");
        return false;
    }
    const PaDeviceIndex output_device =
        device_for_row(audio.output_devices, output_row, Pa_GetDefaultOutputDevice());
    if (output_device == paNoDevice) {
        view.show_message("No output device is selected and there is no default output device.\n");
        return false;
    }

    const unsigned long frames = audio.low_latency ? kLowLatencyBlock : kStreamBlock;
    audio.health.reset(frames);

    const bool input_on_jack = on_jack(input_device);
    if (input_on_jack || on_jack(output_device)) {
        // One stream cannot join JACK and another host API.
        if (input_on_jack != on_jack(output_device)) {
            show_audio_error(view, paBadIODeviceCombination);
            return false;
        }
        int error = 0;
        std::string message;
        if (!audio.relay.start(audio.stream_host, device_name(input_device), device_name(output_device), frames,
                               RelayBlock{relay_block, &audio}, error, message)) {
            view.show_message(message);
            return false;
        }
        audio.stream_devices = device_name(input_device) + " / " + device_name(output_device);
        return true;
    }

    const PaStreamParameters input = stream_parameters(input_device, true);
    const PaStreamParameters output = stream_parameters(output_device, false);

    PaStream* stream = nullptr;
    // No dither: where the host converts to and from floating point (JACK,
    // PipeWire), the 16-bit samples go through unchanged.
    PaError err = Pa_OpenStream(&stream, &input, &output, static_cast<double>(kStreamRate), frames, paDitherOff,
                                stream_callback, &audio);
    if (err != paNoError) {
        show_audio_error(view, err);
        return false;
    }
    audio.stream = stream;
    audio.stream_devices = device_name(input_device) + " / " + device_name(output_device);

    err = Pa_StartStream(stream);
    if (err != paNoError) {
        show_audio_error(view, err);
        return false;
    }
    return true;
}

}  // namespace

void start_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    if (running.load()) return;
    running.store(true);
    view.show_on();
    if (open_stream(audio, view)) return;
    // A Start that failed ends stopped, so that the next Start tries again.
    running.store(false);
    view.show_off();
}

void stop_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    running.store(false);
    view.show_off();
    halt_audio(audio);
}

bool watch_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    if (!running.load()) return false;
    std::string reason;
    if (audio.relay.active()) {
        if (audio.relay.alive(reason)) return false;
        audio.relay.kill();  // its stream cannot be stopped any more
    } else {
        if (audio.stream == nullptr) return false;
        const PaError active = Pa_IsStreamActive(audio.stream);
        if (active == 1) return false;
        reason = active < 0 ? std::string(Pa_GetErrorText(active))
                            : "the device or the sound server stopped delivering audio";
        Pa_AbortStream(audio.stream);  // the next Start closes it
    }
    running.store(false);
    view.show_off();
    view.show_message("The audio stream stopped: " + audio.stream_devices + ": " + reason +
                      ".\nCheck the device and press Start to try again.\n");
    return true;
}

std::string stream_status(const AudioControl& audio, bool running, double processing_delay) {
    double seconds = 0.0;
    if (!running) return "Stopped";
    if (audio.relay.active()) {
        seconds = audio.relay.latency();
    } else if (audio.stream != nullptr) {
        const PaStreamInfo* info = Pa_GetStreamInfo(audio.stream);
        if (info != nullptr) seconds = info->inputLatency + info->outputLatency;
    } else {
        return "Stopped";
    }
    seconds += processing_delay;
    return "Latency " + std::to_string(std::lround(seconds * 1000.0)) + " ms \u00b7 dropouts " +
           std::to_string(audio.health.dropouts.load(std::memory_order_relaxed));
}

void halt_audio(AudioControl& audio) {
    // Returns once no further callback will come; the result is of no use here.
    audio.relay.stop();
    if (audio.stream != nullptr) Pa_StopStream(audio.stream);
}

}  // namespace vortane
