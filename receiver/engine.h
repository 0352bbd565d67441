// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running program's signal side in one object: the shared state, the
// signal path that the audio thread runs on it, and the stream that drives
// the path. Members are built in this order and destroyed in reverse, so the
// stream is closed before the path and the state its callback uses go away.
#include "audio/audio_stream.h"
#include "engine/processing_state.h"
#include "engine/signal_path.h"

namespace vortane {

// The stream callback that runs audio_callback on path.
BlockCallback block_callback(SignalPath& path);

struct Engine {
    Engine() { path.recorder = &recorder; }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    ProcessingState state;
    Recorder recorder;
    SignalPath path{state};
    AudioControl audio{block_callback(path)};
};

}  // namespace vortane
