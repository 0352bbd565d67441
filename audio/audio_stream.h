#pragma once
// Sound devices through PortAudio: listing the devices that can record and
// play, opening and starting one full-duplex stream (10240 Hz, 2 x 16-bit in
// and out, 1024 frames per buffer) whose callback is the block processor,
// stopping it, and reporting the library's errors.
#include <string>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/processing_state.h"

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
// the stream handle. The program has one instance (audio_control()).
struct AudioControl {
    explicit AudioControl(SignalPath& path) : signal(path) {}
    ~AudioControl();  // closes any stream and shuts the library down
    AudioControl(const AudioControl&) = delete;
    AudioControl& operator=(const AudioControl&) = delete;

    SignalPath& signal;              // handed to the stream callback
    bool initialised = false;        // Pa_Initialize succeeded
    void* stream = nullptr;          // PaStream*
    std::vector<int> input_devices;  // library device index of each row of the input list
    std::vector<int> output_devices; // library device index of each row of the output list
};

AudioControl& audio_control();

// Sets the process up before the library starts: PA_ALSA_PLUGHW=1 unless the
// user set it (so 10240 Hz reaches hardware through ALSA's rate converter), and
// quiet ALSA and JACK error handlers.
void prepare_audio_environment();

// Initialises the library and fills the two device lists.
void list_audio_devices(AudioControl& audio, AudioView& view);

// Shows "PortAudio error: <library text>\n".
void show_audio_error(AudioView& view, int code);

// Start: opens and starts the full-duplex stream on the selected rows (ignored
// while running is set).
void start_audio(AudioControl& audio, ProcessingState& state, AudioView& view);

// Stop: clears running, shows OFF and stops the stream.
void stop_audio(AudioControl& audio, ProcessingState& state, AudioView& view);

// Stops the stream without touching running or the indicator (Exit, window close).
void halt_audio(AudioControl& audio);

}  // namespace vortane
