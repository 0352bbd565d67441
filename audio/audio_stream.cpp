// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_stream.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

namespace vortane {

AudioControl::~AudioControl() { close_audio(*this); }

void close_audio(AudioControl& audio) {
    if (audio.stream != nullptr) Pa_CloseStream(audio.stream);  // aborts it if still running
    audio.stream = nullptr;
    // Terminating would close the abandoned streams too and wait for ever.
    if (audio.initialised && audio.abandoned.empty()) Pa_Terminate();
    audio.initialised = false;
}

namespace {

// Runs on the library's audio thread: hands the buffer to the block callback
// and keeps the health figures. The stream is opened with the control as its
// user data.
int stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* user_data) {
    auto& audio = *static_cast<AudioControl*>(user_data);
    StreamHealth& health = audio.health;
    const auto begin = std::chrono::steady_clock::now();
    const int result = audio.callback.process(static_cast<const int16_t*>(input), static_cast<int16_t*>(output),
                                              frames, audio.callback.context);
    const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - begin).count();
    if (took > health.longest_callback_ns.load(std::memory_order_relaxed))
        health.longest_callback_ns.store(took, std::memory_order_relaxed);
    if ((flags & (paInputOverflow | paOutputUnderflow)) != 0) health.dropouts.fetch_add(1, std::memory_order_relaxed);
    health.callbacks.fetch_add(1, std::memory_order_relaxed);
    return result;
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

// Two interleaved 16-bit channels at the library's default latency for the
// device: its low latency.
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

}  // namespace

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
    // the new one replaces its handle.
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

    const PaStreamParameters input = stream_parameters(input_device, true);
    const PaStreamParameters output = stream_parameters(output_device, false);

    const unsigned long frames = audio.low_latency ? kLowLatencyBlock : kStreamBlock;
    audio.health.callbacks = 0;
    audio.health.dropouts = 0;
    audio.health.longest_callback_ns = 0;
    audio.health.frames_per_buffer = frames;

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
    if (!running.load() || audio.stream == nullptr) return false;
    const PaError active = Pa_IsStreamActive(audio.stream);
    if (active == 1) return false;
    running.store(false);
    view.show_off();
    std::string reason = active < 0 ? std::string(Pa_GetErrorText(active))
                                    : "the device or the sound server stopped delivering audio";
    view.show_message("The audio stream stopped: " + audio.stream_devices + ": " + reason +
                      ".\nCheck the device and press Start to try again.\n");
    if (Pa_GetStreamHostApiType(audio.stream) == paJACK) {
        // PortAudio's JACK layer waits for the gone server's next cycle before
        // a stop or close returns, that is for ever: leave the stream be.
        audio.abandoned.push_back(audio.stream);
        audio.stream = nullptr;
    } else {
        Pa_AbortStream(audio.stream);  // the next Start closes it
    }
    return true;
}

std::string stream_status(const AudioControl& audio, bool running, double processing_delay) {
    if (!running || audio.stream == nullptr) return "Stopped";
    const PaStreamInfo* info = Pa_GetStreamInfo(audio.stream);
    const double seconds = (info != nullptr ? info->inputLatency + info->outputLatency : 0.0) + processing_delay;
    return "Latency " + std::to_string(std::lround(seconds * 1000.0)) + " ms \u00b7 dropouts " +
           std::to_string(audio.health.dropouts.load(std::memory_order_relaxed));
}

void halt_audio(AudioControl& audio) {
    // Returns once no further callback will come; the result is of no use here.
    if (audio.stream != nullptr) Pa_StopStream(audio.stream);
}

}  // namespace vortane
