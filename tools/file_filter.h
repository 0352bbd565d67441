// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run loop of the file tool: reads one channel of INPUT, brings it to
// 10240 Hz if needed, runs it through the live program's block processor in
// blocks of 1024 frames, brings it back to the file's rate and writes OUTPUT.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/processing_state.h"
#include "tools/filter_options.h"

namespace vortane {

struct FilterRunResult {
    int64_t frames = 0;          // frames read from INPUT, and written to OUTPUT
    int64_t promised_frames = 0; // frames INPUT's header promises: more than `frames` if it was cut short
    std::string end_reason;      // the decoder's words when it stopped early; empty when the data just ended
    int64_t dropped_bytes = 0;   // raw INPUT's bytes after its last whole frame, left out
    int64_t blocks = 0;          // blocks through the block processor (the last one padded)
    int64_t clipped_blocks = 0;  // blocks whose output came near full scale (the red trace)
    int64_t clipped_samples = 0; // frames beyond the 16-bit range, held at full scale
    int sample_rate = 0;         // of INPUT and OUTPUT
    int input_channel = 0;       // 1-based channel that was filtered
    bool resampled = false;      // INPUT was not at 10240 Hz
    std::vector<double> channel_peaks;  // the largest magnitude of each input channel, in the 16-bit scale
};

// Called after each chunk read: frames read so far, the header's total (0 when
// unknown, as from a pipe) and the file's rate.
using ProgressFn = std::function<void(int64_t done, int64_t total, int sample_rate)>;

// Called once, kChannelCheckSeconds into an input of unknown length (a live
// pipe may never end), with the peak of each input channel so far and the
// 1-based channel filtered: the silent-channel warning cannot wait for the end.
using ChannelCheckFn = std::function<void(const std::vector<double>& channel_peaks, int filtered_channel)>;
inline constexpr int kChannelCheckSeconds = 10;

// Called after each block with the path it went through (last = false), and
// once more after the last block (last = true): the CW taps are read there.
struct FilterPath;
using BlockFn = std::function<void(FilterPath& path, bool last)>;

// Filters opts.input into opts.output ("-": standard input, standard output)
// with the coefficient set and cw_width already in state (see choose_filter).
// An empty opts.output (allowed with --decode) writes no sound at all.
// Throws ToolError on any failure, leaving no OUTPUT file behind (and an
// existing one unchanged); what went to standard output before it stays sent.
FilterRunResult filter_file(const ToolOptions& opts, ProcessingState& state,
                            const ProgressFn& progress = {}, const ChannelCheckFn& channel_check = {},
                            const BlockFn& after_block = {});

}  // namespace vortane
