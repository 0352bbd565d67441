#pragma once
// One stream control over a sandbox of userspace ALSA devices, with its own
// shared state, signal path and recording view. Members are destroyed in
// reverse order: the control (closing the stream, shutting the library down)
// before the signal path its callback uses, the sandbox last.
#include <memory>
#include <vector>

#include "alsa_sandbox.h"
#include "audio/audio_stream.h"
#include "dsp/block_processor.h"
#include "dsp/processing_state.h"
#include "recording_view.h"

namespace vortane::test {

struct AudioRig {
    template <typename Devices>
    explicit AudioRig(const Devices& devices, bool with_spectrum = false)
        : sandbox(devices),
          path(std::make_unique<SignalPath>(state, with_spectrum)),
          audio(std::make_unique<AudioControl>(*path)) {
        prepare_audio_environment();
    }

    // Closes the stream and shuts the library down, so that every playback
    // file is complete.
    void close() { audio.reset(); }

    AlsaSandbox sandbox;
    ProcessingState state;
    std::unique_ptr<SignalPath> path;
    std::unique_ptr<AudioControl> audio;
    RecordingView view;
};

}  // namespace vortane::test
