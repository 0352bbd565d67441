// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stream control: listing the devices that can record and play (PortAudio's
// ALSA rows, then the JACK server's clients), opening and starting one
// full-duplex stream on the picked rows (10240 Hz, 2 x 16-bit in and out, 1024
// frames per block) whose callback is the block processor, watching and
// stopping it, and reporting errors.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <portaudio.h>

#include "audio/duplex_stream.h"
#include "audio/stream_format.h"
#include "audio/stream_router.h"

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
// the running stream.
struct AudioControl {
    explicit AudioControl(BlockCallback block) : callback(block) {}
    ~AudioControl();  // closes any stream and shuts the library down
    AudioControl(const AudioControl&) = delete;
    AudioControl& operator=(const AudioControl&) = delete;

    BlockCallback callback;          // run for every buffer of the stream
    bool initialised = false;        // Pa_Initialize succeeded
    std::unique_ptr<DuplexStream> stream;  // the stream last started, until it is stopped
    std::vector<DeviceRow> input_rows;     // behind each row of the input list
    std::vector<DeviceRow> output_rows;    // behind each row of the output list

    // Chosen on the user-interface thread; takes effect at the next Start.
    bool low_latency = false;
    StreamHealth health;
    std::string stream_devices;      // "input / output" names of the stream last opened
    // Why the JACK rows are missing from the lists (a JACK server that did
    // not answer when they were made); empty when nothing is missing. The
    // window shows it in the status line.
    std::string jack_note;
    bool stalled = false;            // the running stream's buffers stopped advancing
};

// Closes any stream and shuts the library down (what the destructor does), so
// that devices are released and their files complete; the control can list
// devices and start again afterwards.
void close_audio(AudioControl& audio);

// Sets the process up before the library starts: PA_ALSA_PLUGHW=1 unless the
// user set it (so 10240 Hz reaches hardware through ALSA's rate converter), and
// quiet ALSA and JACK error handlers.
void prepare_audio_environment();

// Initialises the library and fills the two device lists: PortAudio's rows
// (PortAudio's own JACK layer is kept from connecting), then the JACK rows of
// the server reachable now (asked with a time limit). A server that does not
// answer in time leaves its rows out and sets jack_note; Start asks it again.
void list_audio_devices(AudioControl& audio, AudioView& view);

// Shows "PortAudio error: <library text>\n".
void show_audio_error(AudioView& view, int code);

// Start: opens and starts the full-duplex stream on the selected rows (ignored
// while running is set). JACK rows left out of the lists because the server
// did not answer are asked for again first (with a shorter time limit) and,
// when it answers now, added at the ends of the lists. When the stream cannot
// be opened or started, the message is shown and the control ends stopped:
// running false, OFF shown.
void start_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// Stop: clears running, shows OFF and stops the stream.
void stop_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// Stops the stream without touching running or the indicator (Exit, window close).
void halt_audio(AudioControl& audio);

// Called by the window on a timer while it runs: when the stream has stopped
// by itself (device removed, sound server gone or hung too long, a fatal
// device error), clears running, shows OFF and says so ("The audio stream
// stopped: ..."). Returns true when it found the stream dead. A later Start
// opens the devices afresh. A stream whose buffers stopped advancing for a
// while is marked stalled (the status line says so).
bool watch_audio(AudioControl& audio, std::atomic<bool>& running, AudioView& view);

// The status line: "Latency 212 ms · dropouts 0" while running ("Stalled ·
// dropouts 3" while the buffers do not advance), "Stopped" otherwise. The
// latency is the stream's own (blocks, the system's buffers, rate conversion)
// plus processing_delay (seconds: the filter's own delay); a figure that
// cannot be right is not shown. The dropouts are the blocks lost.
std::string stream_status(const AudioControl& audio, bool running, double processing_delay = 0.0);

}  // namespace vortane
