// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/spectral_noise_reduction.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace vortane {

namespace {

int16_t to_speex(double x) {
    const double v = std::nearbyint(x / SpectralNoiseReduction::kScale);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// A speex state for frames of `frame` samples: denoise only.
SpeexPreprocessState_* make_speex(int32_t frame, int32_t sample_rate) {
    SpeexPreprocessState_* speex = speex_preprocess_state_init(frame, sample_rate);
    if (speex == nullptr) throw std::bad_alloc();
    spx_int32_t on = 1, off = 0;
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    // The VAD is off from the start (setting it prints a warning); with it off,
    // speex_preprocess_run never zeroes a frame it judges silent.
    spx_int32_t level = -SpectralNoiseReduction::kDefaultSuppressDb;
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
    return speex;
}

}  // namespace

SpectralNoiseReduction::SpectralNoiseReduction(int32_t sample_rate) : sample_rate_(sample_rate) {
    long_speex_ = make_speex(kFrame, sample_rate_);
    try {
        short_speex_ = make_speex(kShortFrame, sample_rate_);
    } catch (...) {
        speex_preprocess_state_destroy(long_speex_);
        throw;
    }
    speex_ = long_speex_;
    applied_db_ = kDefaultSuppressDb;
}

SpectralNoiseReduction::~SpectralNoiseReduction() {
    speex_preprocess_state_destroy(long_speex_);
    speex_preprocess_state_destroy(short_speex_);
}

void SpectralNoiseReduction::set_suppress_db(int32_t db) {
    suppress_db_.store(std::clamp(db, kMinSuppressDb, kMaxSuppressDb), std::memory_order_relaxed);
}

void SpectralNoiseReduction::run_frame() {
    const int32_t db = suppress_db();
    if (db != applied_db_) {
        spx_int32_t level = -db;
        speex_preprocess_ctl(speex_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
        applied_db_ = db;
    }
    speex_preprocess_run(speex_, samples_.data());
    const int32_t cap = static_cast<int32_t>(out_.size());
    int32_t w = (out_read_ + out_count_) % cap;
    // The first frame after a restart is speex's overlap of the audio from
    // before it: dropped, like the lead, in favour of the unprocessed input.
    const double scale = discard_ ? 0.0 : kScale;
    if (discard_) placeholders_ += frame_;
    discard_ = false;
    for (int32_t k = 0; k < frame_; ++k) {
        out_[w] = scale * samples_[k];
        w = (w + 1) % cap;
    }
    out_count_ += frame_;
}

void SpectralNoiseReduction::filter(double* samples, int32_t count) {
    const int32_t cap = static_cast<int32_t>(out_.size());
    const int32_t pitch = pitch_hz_.load(std::memory_order_relaxed);
    const int32_t width = cw_width_hz_.load(std::memory_order_relaxed);
    if (pitch != applied_pitch_ || width != applied_width_) {
        if (pitch > 0) {
            notch_ = design_notch(pitch, pitch_band_hz(width), sample_rate_);
            resonator_ = notch_;
            resonator_.b0 = 1.0 - notch_.b0;
            resonator_.b1 = notch_.a1 - notch_.b1;
            resonator_.b2 = notch_.a2 - notch_.b2;
        }
        applied_pitch_ = pitch;
        applied_width_ = width;
    }
    // A change of frame length restarts the stage at a frame boundary.
    if (frame_fill_ == 0 && frame_length() != frame_) clear();
    const int32_t delay_cap = static_cast<int32_t>(input_delay_.size());
    for (int32_t i = 0; i < count;) {
        // Up to the end of the call or of the frame being filled.
        const int32_t n = std::min(count - i, frame_ - frame_fill_);
        for (int32_t k = 0; k < n; ++k) samples_[frame_fill_ + k] = to_speex(samples[i + k]);
        frame_fill_ += n;
        if (frame_fill_ == frame_) {
            run_frame();
            frame_fill_ = 0;
        }
        if (out_count_ < n) {
            // Counts that do not fill whole frames: the lead grows once, to the
            // most any count can need, by placeholders in front of what is
            // waiting.
            const int32_t missing = frame_ - 1 - lead_;
            out_read_ = (out_read_ - missing + cap) % cap;
            for (int32_t k = 0; k < missing; ++k) out_[(out_read_ + k) % cap] = 0.0;
            out_count_ += missing;
            lead_ += missing;
            placeholders_ += missing;
        }
        for (int32_t k = 0; k < n; ++k) {
            const double dry = samples[i + k];
            double wet = out_[out_read_];
            // The input as old as this output (the FIFO's lead plus one frame).
            input_delay_[input_pos_] = dry;
            const double delayed = input_delay_[(input_pos_ - delay() + delay_cap) % delay_cap];
            input_pos_ = (input_pos_ + 1) % delay_cap;
            if (applied_pitch_ > 0) {
                wet = notch_state_.step(notch_, wet) + resonator_state_.step(resonator_, delayed);
            }
            out_read_ = (out_read_ + 1) % cap;
            if (placeholders_ > 0) {
                --placeholders_;
                ramp_ = 0;
                samples[i + k] = dry;
            } else if (ramp_ < StageFade::kFadeLength) {
                ++ramp_;
                samples[i + k] = dry + static_cast<double>(ramp_) / StageFade::kFadeLength * (wet - dry);
            } else {
                samples[i + k] = wet;
            }
        }
        out_count_ -= n;
        i += n;
    }
}

void SpectralNoiseReduction::clear() {
    // Speex offers no reset short of a new state (an allocation), so its noise
    // estimate carries over and keeps adapting; only its one frame of
    // overlap is dropped.
    frame_ = frame_length();
    SpeexPreprocessState_* const speex = frame_ == kShortFrame ? short_speex_ : long_speex_;
    if (speex != speex_) {
        speex_ = speex;
        applied_db_ = 0;  // the level is given to this state at its next frame
    }
    frame_fill_ = 0;
    input_delay_.fill(0.0);
    input_pos_ = 0;
    notch_state_ = BiquadState{};
    resonator_state_ = BiquadState{};
    out_read_ = 0;
    out_count_ = 0;
    lead_ = 0;
    placeholders_ = 0;
    ramp_ = 0;
    discard_ = true;
}

void SpectralNoiseReduction::process(double* samples, int32_t count) {
    fade_.run(
        samples, count, [this](double* s, int32_t n) { filter(s, n); }, [this] { clear(); });
}

void SpectralNoiseReduction::reset() {
    clear();
    fade_.settle();
}

}  // namespace vortane
