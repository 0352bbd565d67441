// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound devices through PortAudio: listing the devices that can record and
// play, opening and starting one full-duplex stream (10240 Hz, 2 x 16-bit in
// and out, 1024 frames per buffer) whose callback is the block processor,
// stopping it, and reporting the library's errors.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <portaudio.h>

#include "audio/duplex_stream.h"
#include "audio/stream_format.h"
#include "audio/stream_relay.h"

namespace vortane {

// What the stream control needs of the window. The window implements it with
// its list boxes, the ON/OFF panel and a message box; tests implement it too.
class AudioView {
public:
    virtual ~AudioView() = default;
    virtual void clear_device_lists() = 0;
    virtual void add_input_row(const std::string& name) = 0;
    virtual void add_output_row(const std::string& name) = 0;
    virtual int selected_input_row() const = 0;   // -1 when no row is selected
    virtual int selected_output_row() const = 0;  // -1 when no row is selected
    virtual void show_on() = 0;    // red, then the caption "ON"
    virtual void show_off() = 0;   // lime green, then the caption "OFF"
    virtual void show_message(const std::string& text) = 0;  // plain modal message box
};

// The stream control's own state: the device tables behind the two lists and
// the stream: a PortAudio stream in this process, or on JACK devices a relay
// to a stream host process.
struct AudioControl {
    explicit AudioControl(BlockCallback block) : callback(block) {}
    ~AudioControl();  // closes any stream and shuts the library down
    AudioControl(const AudioControl&) = delete;
    AudioControl& operator=(const AudioControl&) = delete;

    BlockCallback callback;          // run for every buffer of the stream
    bool initialised = false;        // Pa_Initialize succeeded
    PaStream* stream = nullptr;
    std::vector<int> input_devices;  // library device index of each row of the input list
    std::vector<int> output_devices; // library device index of each row of the output list

    // Chosen on the user-interface thread; takes effect at the next Start.
    bool low_latency = false;
    StreamHealth health;
    std::string stream_devices;      // "input / output" names of the stream last opened
    StreamRelay relay;               // runs streams on JACK devices
    std::string stream_host = default_stream_host();  // the program that runs them
};

// The name of the JACK client through which this process lists JACK devices
// (unique to the process; JACK streams have a client of their own).
const std::string& listing_client_name();

// Closes any stream and shuts the library down (what the destructor does), so
// that devices are released and their files complete; the control can list
// devices and start again afterwards.
void close_audio(AudioControl& audio);

// Sets the process up before the library starts: PA_ALSA_PLUGHW=1 unless the
// user set it (so 10240 Hz reaches hardware through ALSA's rate converter), and
// quiet ALSA and JACK error handlers.
void prepare_audio_environment();

// Initialises the library and fills the two device lists.
void list_audio_devices(AudioControl& audio, AudioView& view);

// Shows "PortAudio error: <library text>\n".
void show_audio_error(AudioView& view, int code);

// Start: opens and starts the full-duplex stream on the selected rows (ignored
// while running is set). When the stream cannot be opened or started, the
// message is shown and the control ends stopped: running false, OFF shown.
void start_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// Stop: clears running, shows OFF and stops the stream.
void stop_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// Stops the stream without touching running or the indicator (Exit, window close).
void halt_audio(AudioControl& audio);

// Two interleaved 16-bit channels at the library's default low latency for
// the device, as every stream of the program opens them.
PaStreamParameters stream_parameters(PaDeviceIndex device, bool is_input);

// Called by the window on a timer while it runs: when the stream has stopped
// by itself (device removed, sound server gone, a fatal device error), clears
// running, shows OFF and says so ("The audio stream stopped: ..."). Returns
// true when it found the stream dead. A later Start opens the devices afresh.
bool watch_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// The status line: "Latency 212 ms · dropouts 0" while running, "Stopped"
// otherwise. The latency is what the library reports for input plus output
// plus processing_delay (seconds: the filter's own delay, which the library
// cannot know); the dropouts are the buffers lost.
std::string stream_status(const AudioControl& audio, bool running, double processing_delay = 0.0);

}  // namespace vortane
