// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-block audio path: takes one channel (channel 1 unless the user
// chose the other) of a block of 1024 interleaved stereo frames, analyses and draws its spectrum, filters it and writes the
// result to both output channels.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/fir_stream.h"
#include "dsp/fir_switch.h"
#include "dsp/stage_chain.h"
#include "dsp/triple_buffer.h"
#include "engine/cw_taps.h"
#include "engine/processing_state.h"
#include "engine/recorder.h"
#include "spectrum/spectrum_analysis.h"
#include "spectrum/sample_ring.h"
#include "spectrum/spectrum_picture.h"

namespace vortane {

inline constexpr int32_t kClipThreshold = 32000;
inline constexpr int32_t kSmallBlock = 128;  // frames per callback in the low-latency mode
inline constexpr int32_t kLeftChannel = 0;   // offsets in an interleaved stereo frame
inline constexpr int32_t kRightChannel = 1;

// The spectrum of a block is the spectrum of exactly the samples it filters.
static_assert(kBlockLength == kAnalysisLength, "one FFT per block: block and FFT lengths must match");
static_assert(kAnalysisLength % kSmallBlock == 0, "small blocks fill the analysis exactly");

// The filtering half of the path, which the window and the file tool share:
// filter_input -> input stage (noise blanker) -> FIR -> stages -> filter_output
// -> 16-bit output (both channels the same, or the binaural pair) and
// clip_flag. Stages that are off are skipped entirely; with all of them off
// the path is the FIR alone.
struct FilterPath {
    explicit FilterPath(ProcessingState& shared) : state(shared) {}

    ProcessingState& state;
    FirState fir;
    FirSwitch fir_switch;  // crossfades into and out of minimum-phase sets
    int32_t filter_input[kBlockLength] = {};
    int32_t filter_output[kBlockLength] = {};

    StageChain stages;
    // Audio thread: the block on its way through the stages (the band-pass
    // results before truncation), and the two channels of the stereo output
    // stage.
    double stage_samples[kBlockLength] = {};
    double left[kBlockLength] = {};
    double right[kBlockLength] = {};
    bool stereo_block = false;  // the last block went out as the binaural pair
    CwTaps cw;  // tone tracker and Morse decoder: they listen, the audio is unchanged
};

// Whether frame k of the last block was beyond the 16-bit range on either
// channel, and so held at full scale on the output.
bool frame_saturated(const FilterPath& path, int32_t k);

// Filters filter_input[0..count-1] (which the input stage may change) into
// filter_output, writes each result, saturated to the 16-bit range, to both
// channels of output (interleaved stereo; may be null), or with Binaural on
// the binaural pair. Returns 1 when a result came above kClipThreshold, else
// 0: the caller sets clip_flag from it.
int32_t filter_block(FilterPath& path, int16_t* output, int32_t count = kBlockLength);

// Everything the audio thread of the window owns: the filter and the
// spectrum with its pictures. Engine holds the program's instance.
struct SignalPath : FilterPath {
    explicit SignalPath(ProcessingState& shared) : FilterPath(shared) {}

    bool spectrum_enabled = true;  // cleared when the analysis could not be prepared
    SpectrumAnalysis spectrum;     // holds spectrum_input

    // The input channel heard: kRightChannel (channel 1 of the interleaved
    // pair, the program's own choice) or kLeftChannel.
    std::atomic<int32_t> input_channel{kRightChannel};
    // Gets every filtered block while it records (set once by its owner).
    Recorder* recorder = nullptr;

    // Frames per callback: kBlockLength, or kSmallBlock in the low-latency
    // mode. Set before the stream starts; callbacks of another size are skipped.
    std::atomic<int32_t> block_frames{kBlockLength};
    // Frames of the last callback processed (0 before the first): the size
    // the stages' delays are for.
    std::atomic<int32_t> frames_in_use{0};
    // Low-latency mode: small blocks gather in spectrum_input until it holds
    // 1024 samples, then the spectrum is computed as for one whole block.
    int32_t spectrum_fill = 0;
    int32_t clip_since_spectrum = 0;

    // The flat decibel spectrum in place of the weighted linear one (the
    // window's choice, read once per analysis). On a change of scale the
    // smoothing starts again from the first block of the new scale.
    std::atomic<bool> spectrum_db{false};
    // Manual notches to mark in the picture (Hz, 0 = none), set by the window.
    std::array<std::atomic<int32_t>, kMaxNotchMarks> notch_marks{};
    bool shown_db = false;  // audio thread: the scale spectrum_avg holds
    // Finished pictures, one per block: the audio thread publishes, the window fetches.
    TripleBuffer<SpectrumPicture> pictures;
    // While the band view is on, the input heard goes to its analysis on the
    // user-interface thread (1.6 s of room; what does not fit is dropped).
    std::atomic<bool> band_on{false};
    SampleRing band_input{16384};
};

// User-interface thread, while no stream runs: sets the block size of the
// coming stream (small blocks in the low-latency mode) and starts the
// spectrum's gathering afresh.
void prepare_blocks(SignalPath& path, bool low_latency);

// Where the delay matters: the CW pitch in the CW modes, else the pass band's
// centre, for the block size in use (the last callback's, or block_frames).
DelayPoint delay_point(const SignalPath& path);

// User-interface thread: the delay the processing adds to a narrow-band signal
// at delay_point(), in seconds: the band-pass's group delay (half its length
// for a linear-phase set) and that of each stage that is on.
double processing_delay(SignalPath& path);

// Processes one block. A block of another length than block_frames (in the
// low-latency mode: than a divisor of it), or without input, is skipped: no
// state changes and the output (if any) gets silence.
// Always returns 0, PortAudio's value for continuing the stream.
int audio_callback(const int16_t* input, int16_t* output, unsigned long frames, SignalPath& path);

}  // namespace vortane
