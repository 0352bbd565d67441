#pragma once
// The per-block entry of the audio path: takes channel 1 of a block of 1024
// interleaved stereo frames, analyses and draws its spectrum, filters it and
// writes the result to both output channels.
#include <cstdint>

#include "fir_stream.h"
#include "processing_state.h"
#include "spectrum/spectrum_analysis.h"
#include "spectrum/spectrum_picture.h"
#include "triple_buffer.h"

namespace vortane {

inline constexpr int32_t kClipThreshold = 32000;

// Everything the audio thread owns, in one place. The program has one
// instance (signal_path()); tests and tools make their own.
struct SignalPath {
    explicit SignalPath(ProcessingState& shared, bool with_spectrum = true)
        : state(shared), spectrum_enabled(with_spectrum) {}

    ProcessingState& state;
    bool spectrum_enabled;  // analysis and drawing; the file tool runs without them
    FirState fir;
    SpectrumAnalysis spectrum;  // holds spectrum_input
    int32_t filter_input[kBlockLength] = {};
    int32_t filter_output[kBlockLength] = {};
    // Finished pictures, one per block: the audio thread publishes, the window fetches.
    TripleBuffer<SpectrumPicture> pictures;
};

SignalPath& signal_path();

// Processes one block. A block of another length than 1024 frames, or without
// input, is skipped: no state changes and the output (if any) gets silence.
// Always returns 0, PortAudio's value for continuing the stream.
int audio_callback(const int16_t* input, int16_t* output, unsigned long frames, SignalPath& path);

}  // namespace vortane
