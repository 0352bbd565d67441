// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CW side taps of the signal path: the tone tracker listens to the input
// before the band-pass (it sees 150 Hz either side of the pitch whatever the
// filter's width), the Morse decoder after the stages. Neither changes the audio;
// both run only in the CW modes and only while switched on, so with them off
// the path is exactly as without them. The tracker also listens while a
// zero-beat may be asked for (the radio link is on, or Zero-beat was pressed).
#include <atomic>
#include <cstdint>

#include "dsp/morse_decoder.h"
#include "dsp/tone_tracker.h"
#include "engine/processing_state.h"

namespace vortane {

struct CwTaps {
    // Set by the user-interface thread (or the file tool).
    std::atomic<bool> track{false};   // Track: the pitch follows the tone (a click is refined too)
    std::atomic<bool> decode{false};  // Decode
    std::atomic<bool> listen{false};  // keep a tone ready for a zero-beat
    // Raised when the radio was retuned under the tracker: the tone it
    // followed moved, so it searches afresh around the pitch.
    std::atomic<uint32_t> restarts{0};
    std::atomic<uint32_t> restarted{0};  // the last of them the tracker has acted on

    ToneTracker tracker;
    MorseDecoder decoder;

    // Audio thread: which taps ran in the last block, so each starts afresh
    // when switched on.
    bool tracker_ran = false;
    uint32_t restarts_seen = 0;
    bool decoder_ran = false;
    double decoding_hz = 0.0;  // the tone the decoder listened to in the last block
    int32_t decoding_pitch = 0;
    bool decoding_locked = false;
};

// The tone the decoder listens to: the tracked tone while the tracker (which
// runs for the decoder too) holds a lock, else the pitch.
double decode_frequency(const CwTaps& taps, const ProcessingState& state);

// Audio thread: the input block, before the band-pass.
void tap_before_bandpass(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count);
// Audio thread: the block after the stages.
void tap_after_stages(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count);

}  // namespace vortane
