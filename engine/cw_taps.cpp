// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/cw_taps.h"

#include <cmath>

namespace vortane {

namespace {

// A jump of the pitch or of the decoder's tone by more than this (a typed
// pitch, a click, Track taking a new tone) is a retune: the decoder starts
// afresh. Track's small steps after a drifting tone are not.
constexpr double kRetuneHz = 10.0;

bool cw_mode(const ProcessingState& state) { return is_cw_mode(state.filter_mode.load(std::memory_order_relaxed)); }

}  // namespace

double decode_frequency(const CwTaps& taps, const ProcessingState& state) {
    if (taps.tracker.locked()) return taps.tracker.tone_hz();
    return state.cw_pitch.load(std::memory_order_relaxed);
}

void tap_before_bandpass(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count) {
    const bool wanted = taps.track.load(std::memory_order_relaxed) || taps.decode.load(std::memory_order_relaxed) ||
                        taps.listen.load(std::memory_order_relaxed);
    if (!wanted || !cw_mode(state)) {
        taps.tracker_ran = false;
        return;
    }
    const uint32_t restarts = taps.restarts.load(std::memory_order_relaxed);
    if (!taps.tracker_ran || restarts != taps.restarts_seen) taps.tracker.reset();
    taps.restarts_seen = restarts;
    taps.restarted.store(restarts, std::memory_order_release);
    taps.tracker_ran = true;
    taps.tracker.process(samples, count, state.cw_pitch.load(std::memory_order_relaxed));
}

void tap_after_stages(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count) {
    if (!taps.decode.load(std::memory_order_relaxed) || !cw_mode(state)) {
        taps.decoder_ran = false;
        return;
    }
    const ToneEstimate tone = taps.tracker.estimate();
    const int32_t pitch = state.cw_pitch.load(std::memory_order_relaxed);
    const double hz = tone.trusted ? tone.hz : pitch;
    // A retune: the pitch jumped, or the tracker took a tone away from the one decoded.
    const bool retuned = std::abs(pitch - taps.decoding_pitch) > kRetuneHz ||
                         (tone.trusted && !taps.decoding_locked && std::abs(hz - taps.decoding_hz) > kRetuneHz);
    if (!taps.decoder_ran || retuned) taps.decoder.reset();
    taps.decoder_ran = true;
    taps.decoding_hz = hz;
    taps.decoding_pitch = pitch;
    taps.decoding_locked = tone.trusted;
    taps.decoder.process(samples, count, hz);
}

}  // namespace vortane
