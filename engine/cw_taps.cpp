// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/cw_taps.h"

namespace vortane {

namespace {

bool cw_mode(const ProcessingState& state) {
    const int32_t mode = state.filter_mode.load(std::memory_order_relaxed);
    return mode == mode_cw || mode == mode_cw_man;
}

}  // namespace

double decode_frequency(const CwTaps& taps, const ProcessingState& state) {
    if (taps.tracker.locked()) return taps.tracker.tone_hz();
    return state.cw_pitch.load(std::memory_order_relaxed);
}

void tap_before_bandpass(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count) {
    const bool wanted = taps.track.load(std::memory_order_relaxed) || taps.decode.load(std::memory_order_relaxed);
    if (!wanted || !cw_mode(state)) {
        taps.tracker_ran = false;
        return;
    }
    if (!taps.tracker_ran) taps.tracker.reset();
    taps.tracker_ran = true;
    taps.tracker.process(samples, count, state.cw_pitch.load(std::memory_order_relaxed));
}

void tap_after_stages(CwTaps& taps, const ProcessingState& state, const int32_t* samples, int32_t count) {
    if (!taps.decode.load(std::memory_order_relaxed) || !cw_mode(state)) {
        taps.decoder_ran = false;
        return;
    }
    if (!taps.decoder_ran) taps.decoder.reset();
    taps.decoder_ran = true;
    taps.decoder.process(samples, count, decode_frequency(taps, state));
}

}  // namespace vortane
