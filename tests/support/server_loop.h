// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sends a known signal round a stream under test on the private PipeWire
// desktop (PipeWireServer): a JACK probe (through PipeWire's JACK layer) plays
// into the virtual source, the stream takes it from the default source and
// plays it to the default sink, and the probe records the sink's monitor.
//
// PipeWire converts between the graph's 48 kHz and the stream's 10240 Hz, so
// what comes back is judged by correlation with what was played, not sample
// by sample.
#include <cstddef>
#include <string>

#include "tests/support/jack_probe.h"

namespace vortane::test {

// Connects the probe's play ports to the virtual source's inputs and the
// sink's monitor ports to its record ports, channel by channel.
void patch_probe_round_defaults(JackProbe& probe);

struct LoopTake {
    bool arrived = false;     // the signal was found in the recording
    size_t delay_frames = 0;  // where it starts in the recording, at the probe's rate
    double correlation[2] = {0.0, 0.0};  // of each channel with what was played on it
    double crosstalk = 0.0;   // largest correlation of a channel with the other's signal
    // Of each channel, the share of 50 ms pieces of the played signal found
    // in the recording (correlation over 0.9) within 50 ms of the delay: a
    // dropout on a loaded machine spoils a piece or two and may shift the
    // delay, a broken path spoils them all.
    double clean_share[2] = {0.0, 0.0};
};

// Plays independent band-limited noise (200 Hz to 3 kHz) on the two
// channels for `seconds` and finds it in a recording of `record_seconds`.
LoopTake measure_loop(JackProbe& probe, double seconds, double record_seconds);

}  // namespace vortane::test
