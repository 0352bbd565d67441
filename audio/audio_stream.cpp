// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_stream.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <unistd.h>

#include "audio/jack_stream.h"
#include "audio/portaudio_stream.h"

namespace vortane {

AudioControl::~AudioControl() { close_audio(*this); }

void close_audio(AudioControl& audio) {
    halt_audio(audio);
    // PortAudio never joins a JACK server (see list_audio_devices), so the
    // library can always be shut down.
    if (audio.initialised) Pa_Terminate();
    audio.initialised = false;
}

namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

// Pa_Initialize with PortAudio's JACK layer pointed at a server name no server
// has and told not to start one, so that it connects nowhere: JACK rows come
// from the program's own client, which can let go of a server that dies.
PaError initialise_without_jack() {
    const char* kept = std::getenv("JACK_DEFAULT_SERVER");
    const std::string previous = kept != nullptr ? kept : "";
    const char* kept_start = std::getenv("JACK_NO_START_SERVER");
    const std::string previous_start = kept_start != nullptr ? kept_start : "";
    const std::string nowhere = "vortane-no-server-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", nowhere.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const PaError err = Pa_Initialize();
    if (kept != nullptr) {
        setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
    if (kept_start != nullptr) {
        setenv("JACK_NO_START_SERVER", previous_start.c_str(), 1);
    } else {
        unsetenv("JACK_NO_START_SERVER");
    }
    return err;
}

// Shown while the JACK rows are missing because the server did not answer.
constexpr const char* kJackSilentNote = "The JACK server did not answer: its devices are not listed (Start asks again)";
// Start's second asking: shorter, as the user waits for Start.
constexpr std::chrono::milliseconds kJackRetryTimeout{1000};

void add_jack_rows(AudioControl& audio, AudioView& view, const JackRows& jack) {
    for (const std::string& name : jack.inputs) {
        view.add_input_row(name);
        audio.input_rows.push_back({name, DeviceRow::System::jack, paNoDevice});
    }
    for (const std::string& name : jack.outputs) {
        view.add_output_row(name);
        audio.output_rows.push_back({name, DeviceRow::System::jack, paNoDevice});
    }
}

bool on_jack_api(const PaDeviceInfo& info) {
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
    return api != nullptr && api->type == paJACK;
}

// The row picked in a list, or the library's default device for that
// direction when none is.
DeviceRow row_for(const std::vector<DeviceRow>& rows, int picked, PaDeviceIndex fallback) {
    if (picked >= 0 && static_cast<size_t>(picked) < rows.size()) return rows[static_cast<size_t>(picked)];
    DeviceRow row;
    row.device = fallback;
    if (fallback != paNoDevice) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(fallback);
        row.name = info != nullptr && info->name != nullptr ? info->name : "?";
    }
    return row;
}

}  // namespace

void prepare_audio_environment() {
    setenv("PA_ALSA_PLUGHW", "1", 0);  // keep the user's own choice
    snd_lib_error_set_handler(quiet_alsa);
    jack_set_error_function(quiet_jack);
    jack_set_info_function(quiet_jack);
}

void show_audio_error(AudioView& view, int code) { view.show_message(PortAudioStream::error_text(code)); }

void list_audio_devices(AudioControl& audio, AudioView& view) {
    if (!audio.initialised) {
        const PaError err = initialise_without_jack();
        if (err != paNoError) {
            show_audio_error(view, err);
            return;
        }
        audio.initialised = true;
    }

    const PaDeviceIndex count = Pa_GetDeviceCount();
    const JackRows jack = list_jack_rows();
    audio.jack_note = jack.timed_out ? kJackSilentNote : "";
    // A JACK server that did not answer may well have rows: the note says so
    // on the status line, where no modal message holds up the start.
    if (count == 0 && jack.inputs.empty() && jack.outputs.empty() && !jack.timed_out) {
        view.show_message("Pa_CountDevices() returns 0 device");
        return;
    }

    view.clear_device_lists();
    audio.input_rows.clear();
    audio.output_rows.clear();
    // A negative count is an error code in place of a count: nothing to list.
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || on_jack_api(*info)) continue;
        const DeviceRow row{info->name != nullptr ? info->name : "", DeviceRow::System::portaudio, i};
        if (info->maxInputChannels > 0) {
            view.add_input_row(row.name);
            audio.input_rows.push_back(row);
        }
        if (info->maxOutputChannels > 0) {
            view.add_output_row(row.name);
            audio.output_rows.push_back(row);
        }
    }
    add_jack_rows(audio, view, jack);
}

namespace {

// Opens and starts the stream; false with the message for the user when that
// fails.
bool open_stream(AudioControl& audio, AudioView& view, std::string& message) {
    if (!audio.initialised) {
        message = PortAudioStream::error_text(paNotInitialized);
        return false;
    }
    // A stream left by an earlier Start has been stopped; release it before
    // the new one replaces it.
    halt_audio(audio);

    // The rows a hung JACK server kept out of the lists, if it answers now.
    // Appended, so the rows picked keep their places.
    if (!audio.jack_note.empty()) {
        const JackRows jack = list_jack_rows(kJackRetryTimeout);
        if (!jack.timed_out) {
            audio.jack_note.clear();
            add_jack_rows(audio, view, jack);
        }
    }

    const DeviceRow input = row_for(audio.input_rows, view.selected_input_row(), Pa_GetDefaultInputDevice());
    if (input.system == DeviceRow::System::portaudio && input.device == paNoDevice) {
        message = "No input device is selected and there is no default input device.\n";
        return false;
    }
    const DeviceRow output = row_for(audio.output_rows, view.selected_output_row(), Pa_GetDefaultOutputDevice());
    if (output.system == DeviceRow::System::portaudio && output.device == paNoDevice) {
        message = "No output device is selected and there is no default output device.\n";
        return false;
    }

    const unsigned long frames = audio.low_latency ? kLowLatencyBlock : kStreamBlock;
    audio.health.reset(frames);
    audio.stalled = false;
    DuplexRequest request{{}, {}, frames, audio.callback, &audio.health};
    std::unique_ptr<DuplexStream> stream = make_stream(input, output, request, message);
    if (!stream) return false;
    if (!stream->start(request, message)) return false;
    audio.stream = std::move(stream);
    audio.stream_devices = input.name + " / " + output.name;
    return true;
}

}  // namespace

void start_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    if (running.load()) return;
    running.store(true);
    view.show_on();
    std::string message;
    if (open_stream(audio, view, message)) return;
    // A Start that failed ends stopped, so that the next Start tries again;
    // the panel says so before the message does.
    running.store(false);
    view.show_off();
    view.show_message(message);
}

void stop_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    running.store(false);
    view.show_off();
    halt_audio(audio);
}

bool watch_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view) {
    if (!running.load() || !audio.stream) return false;
    std::string reason;
    const StreamCondition condition = audio.stream->condition(reason);
    audio.stalled = condition == StreamCondition::stalled;
    if (condition != StreamCondition::dead) return false;
    halt_audio(audio);
    running.store(false);
    view.show_off();
    // The reasons the libraries give may end a sentence themselves.
    const bool ended = !reason.empty() && (reason.back() == '.' || reason.back() == '?' || reason.back() == '!');
    view.show_message("The audio stream stopped: " + audio.stream_devices + ": " + reason + (ended ? "" : ".") +
                      "\nCheck the device and press Start to try again.\n");
    return true;
}

std::string stream_status(const AudioControl& audio, bool running, double processing_delay) {
    if (!running || !audio.stream) return "Stopped";
    const std::string dropouts =
        " \u00b7 dropouts " + std::to_string(audio.health.dropouts.load(std::memory_order_relaxed));
    if (audio.stalled) return "Stalled" + dropouts;
    const double seconds = audio.stream->latency() + processing_delay;
    // A library's figure can be nonsense (a server that reports no latency,
    // or a huge one): then none is shown.
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > 10.0) return "Latency unknown" + dropouts;
    return "Latency " + std::to_string(std::lround(seconds * 1000.0)) + " ms" + dropouts;
}

void halt_audio(AudioControl& audio) {
    // Returns once no further callback will come.
    if (audio.stream) audio.stream->stop();
    audio.stream.reset();
    audio.stalled = false;
}

}  // namespace vortane
