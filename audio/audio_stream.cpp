#include "audio/audio_stream.h"

#include <cstdlib>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

namespace vortane {

AudioControl::~AudioControl() { close_audio(*this); }

void close_audio(AudioControl& audio) {
    if (audio.stream != nullptr) Pa_CloseStream(audio.stream);  // aborts it if still running
    audio.stream = nullptr;
    if (audio.initialised) Pa_Terminate();
    audio.initialised = false;
}

namespace {

// Runs on the library's audio thread: hands the buffer to the block callback.
// The stream is opened with the control's callback as its user data.
int stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user_data) {
    const BlockCallback& block = *static_cast<const BlockCallback*>(user_data);
    return block.process(static_cast<const int16_t*>(input), static_cast<int16_t*>(output), frames, block.context);
}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

// The device for a list row: the table entry for a row of the list, the
// library's default device for that direction when no row is selected.
PaDeviceIndex device_for_row(const std::vector<int>& table, int row, PaDeviceIndex fallback) {
    if (row >= 0 && static_cast<size_t>(row) < table.size()) return table[static_cast<size_t>(row)];
    return fallback;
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

    PaStream* stream = nullptr;
    PaError err = Pa_OpenStream(&stream, &input, &output, static_cast<double>(kStreamRate), kStreamBlock,
                                paNoFlag, stream_callback, &audio.callback);
    if (err != paNoError) {
        show_audio_error(view, err);
        return false;
    }
    audio.stream = stream;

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

void halt_audio(AudioControl& audio) {
    // Returns once no further callback will come; the result is of no use here.
    if (audio.stream != nullptr) Pa_StopStream(audio.stream);
}

}  // namespace vortane
