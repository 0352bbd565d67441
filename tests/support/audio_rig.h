// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One engine over a sandbox of userspace ALSA devices, with a recording view.
// Members are destroyed in reverse order: the engine (closing the stream,
// shutting the library down) before the sandbox.
#include <memory>
#include <vector>

#include "tests/support/alsa_sandbox.h"
#include "audio/audio_stream.h"
#include "receiver/engine.h"
#include "tests/support/recording_view.h"

namespace vortane::test {

struct AudioRig {
    template <typename Devices>
    explicit AudioRig(const Devices& devices, bool with_spectrum = false)
        : sandbox(devices), engine(std::make_unique<Engine>()) {
        engine->path.spectrum_enabled = with_spectrum;
        prepare_audio_environment();
    }

    // Closes the stream and shuts the library down, so that every playback
    // file is complete.
    void close() { close_audio(engine->audio); }

    AlsaSandbox sandbox;
    std::unique_ptr<Engine> engine;
    ProcessingState& state = engine->state;
    SignalPath* path = &engine->path;
    AudioControl* audio = &engine->audio;
    RecordingView view;
};

}  // namespace vortane::test
