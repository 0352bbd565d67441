// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/signal_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/group_delay.h"

namespace vortane {

namespace {

void draw_spectrum(SignalPath& path) {
    const ProcessingState& st = path.state;
    SpectrumMarks marks;
    marks.clipped = st.clip_flag.load(std::memory_order_relaxed) != 0;
    marks.show_edges = st.filter_mode.load(std::memory_order_relaxed) != mode_bypass;
    marks.edge_low = st.edge_low.load(std::memory_order_relaxed);
    marks.edge_high = st.edge_high.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < kMaxNotchMarks; ++i) {
        marks.notches[i] = path.notch_marks[i].load(std::memory_order_relaxed);
    }
    if (path.stages.enabled(StageId::auto_notch)) {
        for (int32_t i = 0; i < kMaxNotchMarks; ++i) marks.tracked_notches[i] = path.stages.auto_notch().notch_hz(i);
    }
    const bool cw = is_cw_mode(st.filter_mode.load(std::memory_order_relaxed));
    if (path.stages.enabled(StageId::apf) && StageChain::acts_in(StageId::apf, cw)) {
        marks.peak_centre = st.cw_pitch.load(std::memory_order_relaxed);
    }
    if (path.cw.track.load(std::memory_order_relaxed) && path.cw.tracker.locked()) {
        marks.tracked_tone = static_cast<int32_t>(path.cw.tracker.tone_hz() + 0.5);
    }
    spectrum_draw(path.spectrum.spectrum_avg, 1, kAnalysisBins, marks, path.pictures.back());
    path.pictures.publish();
}

// A stage result back to the integer scale: truncated toward zero like every
// other conversion of the path, NaN as silence, beyond the 32-bit range held at its ends.
int32_t to_sample32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void run_input_stage(FilterPath& path, int32_t count) {
    if (!path.stages.input_active()) return;
    for (int32_t k = 0; k < count; ++k) path.stage_samples[k] = path.filter_input[k];
    path.stages.process_input(path.stage_samples, count);
    for (int32_t k = 0; k < count; ++k) path.filter_input[k] = to_sample32(path.stage_samples[k]);
}

// The stages take the band-pass results before truncation (in stage_samples):
// the AGC lifts quiet passages by tens of dB, and whole-unit rounding lifted
// with them is broadband noise above the pass band. Where the level stage set
// the output's scale its results are rounded to the nearest unit: truncation
// toward zero takes half a unit against the signal's sign on average, a
// square wave of it whose harmonics land above the band.
void run_stages(FilterPath& path, int32_t count) {
    path.stages.process(path.stage_samples, count);
    if (path.stages.level_ran()) {
        for (int32_t k = 0; k < count; ++k) path.filter_output[k] = to_sample32(std::nearbyint(path.stage_samples[k]));
        return;
    }
    for (int32_t k = 0; k < count; ++k) path.filter_output[k] = to_sample32(path.stage_samples[k]);
}

// Saturate: a value beyond the 16-bit range would otherwise wrap into loud noise.
int16_t to_output(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

}  // namespace

int32_t filter_block(FilterPath& path, int16_t* output, int32_t count) {
    ProcessingState& st = path.state;
    const bool cw = is_cw_mode(st.filter_mode.load(std::memory_order_relaxed));
    const int32_t pitch = st.cw_pitch.load(std::memory_order_relaxed);
    path.stages.set_cw_mode(cw);
    path.stages.apf().set_centre(pitch);
    // In CW the wanted signal is a steady tone at the pitch: the tracking
    // notches keep clear of it, and NR2 lets it pass around speex.
    path.stages.auto_notch().set_guard(cw ? pitch : 0);
    path.stages.nr2().set_pitch(cw ? pitch : 0, st.cw_width.load(std::memory_order_relaxed));
    path.stages.level().set_cw_width_hz(cw ? st.cw_width.load(std::memory_order_relaxed) : 0);
    run_input_stage(path, count);
    tap_before_bandpass(path.cw, st, path.filter_input, count);
    bool fresh = false;
    const Taps& taps = st.active_taps.take(fresh);
    const bool stages = path.stages.any_active();
    fir_block_switched(path.filter_input, path.filter_output, count, taps, fresh, path.fir, path.fir_switch,
                       st.cw_width, stages ? path.stage_samples : nullptr);
    if (stages) run_stages(path, count);
    tap_after_stages(path.cw, st, path.filter_output, count);

    int32_t clip = 0;
    path.stereo_block = path.stages.stereo_active();
    if (path.stereo_block) {
        for (int32_t k = 0; k < count; ++k) path.stage_samples[k] = path.filter_output[k];
        path.stages.process_stereo(path.stage_samples, path.left, path.right, count);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t l = to_sample32(path.left[k]);
            const int32_t r = to_sample32(path.right[k]);
            if (output != nullptr) {
                output[2 * k] = to_output(l);
                output[2 * k + 1] = to_output(r);
            }
            if (l > kClipThreshold || r > kClipThreshold) clip = 1;
        }
        return clip;
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t v = path.filter_output[k];
        const int16_t s = to_output(v);
        if (output != nullptr) {
            output[2 * k] = s;
            output[2 * k + 1] = s;
        }
        if (v > kClipThreshold) clip = 1;  // positive side only
    }
    return clip;
}

bool frame_saturated(const FilterPath& path, int32_t k) {
    auto beyond = [](int32_t v) { return v > 32767 || v < -32768; };
    if (!path.stereo_block) return beyond(path.filter_output[k]);
    return beyond(to_sample32(path.left[k])) || beyond(to_sample32(path.right[k]));
}

namespace {

void analyse(SignalPath& path) {
    if (!path.spectrum_enabled) return;
    const bool db = path.spectrum_db.load(std::memory_order_relaxed);
    if (db) {
        spectrum_compute_db(path.spectrum);
    } else {
        spectrum_compute(path.spectrum);
    }
    if (db != path.shown_db) {
        std::copy(path.spectrum.spectrum_mag, path.spectrum.spectrum_mag + kAnalysisBins, path.spectrum.spectrum_avg);
        path.shown_db = db;
    }
    spectrum_average(path.spectrum, path.state.avg_divisor.load(std::memory_order_relaxed));
    draw_spectrum(path);  // coloured by the previous block's clip_flag
}

// Low-latency mode: the filter runs on each small block at once; the spectrum
// waits for 1024 samples and is then analysed and drawn as one whole block,
// and clip_flag tells whether any of those samples came near full scale.
void small_block(const int16_t* input, int16_t* output, int32_t frames, int32_t channel, SignalPath& path) {
    // Blocks of one size fill the analysis exactly; after a change of size
    // (a stream that began converting rates) the gathering starts over.
    if (path.spectrum_fill % frames != 0) path.spectrum_fill = 0;
    int32_t* gather = path.spectrum.spectrum_input + path.spectrum_fill;
    for (int32_t k = 0; k < frames; ++k) {
        const int32_t v = input[2 * k + channel];
        path.filter_input[k] = v;
        gather[k] = v;
    }
    if (path.band_on.load(std::memory_order_relaxed)) path.band_input.write(gather, static_cast<size_t>(frames));
    path.clip_since_spectrum |= filter_block(path, output, frames);
    // The input as it came: the input stage may have changed filter_input.
    if (path.recorder != nullptr && output != nullptr) path.recorder->offer(output, input, channel, frames);
    path.spectrum_fill += frames;
    if (path.spectrum_fill < kAnalysisLength) return;
    analyse(path);
    path.state.clip_flag.store(path.clip_since_spectrum, std::memory_order_relaxed);
    path.clip_since_spectrum = 0;
    path.spectrum_fill = 0;
}

}  // namespace

int audio_callback(const int16_t* input, int16_t* output, unsigned long frames, SignalPath& path) {
    const int32_t expected = path.block_frames.load(std::memory_order_relaxed);
    // In the low-latency mode a stream that converts rates may run finer
    // blocks: any size that divides the small block.
    const bool small = expected != kBlockLength;
    const bool fits = frames == static_cast<unsigned long>(expected) ||
                      (small && frames > 0 && frames < static_cast<unsigned long>(expected) &&
                       expected % static_cast<int32_t>(frames) == 0);
    if (!fits || input == nullptr) {
        if (output != nullptr) std::memset(output, 0, frames * kChannels * sizeof(int16_t));
        return 0;
    }
    if (path.frames_in_use.load(std::memory_order_relaxed) != static_cast<int32_t>(frames)) {
        path.frames_in_use.store(static_cast<int32_t>(frames), std::memory_order_relaxed);
    }
    const int32_t channel = path.input_channel.load(std::memory_order_relaxed) == kLeftChannel ? kLeftChannel
                                                                                                  : kRightChannel;
    if (small) {
        small_block(input, output, static_cast<int32_t>(frames), channel, path);
        return 0;
    }

    for (int32_t k = 0; k < kBlockLength; ++k) {
        const int32_t v = input[2 * k + channel];
        path.filter_input[k] = v;
        path.spectrum.spectrum_input[k] = v;
    }
    if (path.band_on.load(std::memory_order_relaxed)) path.band_input.write(path.filter_input, kBlockLength);
    analyse(path);
    path.state.clip_flag.store(filter_block(path, output), std::memory_order_relaxed);
    if (path.recorder != nullptr && output != nullptr) path.recorder->offer(output, input, channel, kBlockLength);
    return 0;
}

void prepare_blocks(SignalPath& path, bool low_latency) {
    path.block_frames = low_latency ? kSmallBlock : kBlockLength;
    path.spectrum_fill = 0;
    path.clip_since_spectrum = 0;
    path.frames_in_use = 0;
}

DelayPoint delay_point(const SignalPath& path) {
    const ProcessingState& st = path.state;
    DelayPoint at;
    at.cw = is_cw_mode(st.filter_mode.load(std::memory_order_relaxed));
    at.hz = at.cw ? st.cw_pitch.load(std::memory_order_relaxed)
                  : 0.5 * (st.edge_low.load(std::memory_order_relaxed) + st.edge_high.load(std::memory_order_relaxed));
    const int32_t frames = path.frames_in_use.load(std::memory_order_relaxed);
    at.block = frames > 0 ? frames : path.block_frames.load(std::memory_order_relaxed);
    return at;
}

double processing_delay(SignalPath& path) {
    const DelayPoint at = delay_point(path);
    const Taps& taps = path.state.active_taps.installed();
    const double filter = fir_group_delay(taps.data(), taps.size(), at.hz, kSampleRate);
    return (filter + path.stages.delay(at)) / kSampleRate;
}

}  // namespace vortane
