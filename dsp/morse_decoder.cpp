// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/morse_decoder.h"

namespace vortane {

namespace {

constexpr double kShortestRun = 0.3;  // of a dot: shorter marks and gaps are noise
// A character is printed when its marks' mean level stands this many times
// above the noise's mean level (noise keys marks at about 3) ...
constexpr double kMinContrast = 3.6;
// ... while beside the tone (150 Hz off) the level rose by less than this
// (in its key-up level) plus what the tone leaks there (a share of the
// tone's rise): a burst or a step of noise raises it about as much as on the
// tone.
constexpr double kMaxOffRise = 0.8;
constexpr double kOffLeak = 0.05;

}  // namespace

void MorseDecoder::reset() {
    detector_ = MorseDetector{};
    timing_ = MorseTiming{};
    pending_mark_ = 0;
    space_total_ = 0;
    gap_before_ = 0;
    pending_contrast_ = 0.0;
    pending_off_ = 0.0;
    pending_weight_ = 0;
    char_contrast_ = 0.0;
    char_off_ = 0.0;
    char_marks_ = 0;
    wpm_.store(timing_.wpm(), std::memory_order_relaxed);
    receiving_.store(false, std::memory_order_relaxed);
}

void MorseDecoder::finish() {
    const double shortest = kShortestRun * timing_.dot_seconds() * MorseDetector::kRate;
    if (pending_mark_ >= shortest) {
        gap_before_ = -1;
        hand_on_mark();
    }
    pending_mark_ = 0;
    pending_contrast_ = 0.0;
    pending_off_ = 0.0;
    pending_weight_ = 0;
    char out[2];
    const int32_t n = timing_.space(1.0e9, out);
    if (n > 0 && out[n - 1] == ' ') print(out, n - 1);
    else print(out, n);
}

void MorseDecoder::hand_on_mark() {
    const double seconds = static_cast<double>(pending_mark_) / MorseDetector::kRate;
    if (pending_weight_ > 0) {
        char_contrast_ += pending_contrast_ / pending_weight_;
        char_off_ += pending_off_ / pending_weight_;
        ++char_marks_;
    }
    timing_.mark(seconds, gap_before_ < 0 ? -1.0 : static_cast<double>(gap_before_) / MorseDetector::kRate);
}

void MorseDecoder::print(const char* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (out[i] == ' ') {
            chars_.push(out[i]);
            continue;
        }
        const double contrast = char_marks_ > 0 ? char_contrast_ / char_marks_ : 0.0;
        const bool confident = contrast >= kMinContrast &&
                               char_off_ / char_marks_ <= kMaxOffRise + kOffLeak * (contrast - 1.0);
        if (confident) chars_.push(out[i]);
    }
    if (timing_.elements() == 0) {
        char_contrast_ = 0.0;
        char_off_ = 0.0;
        char_marks_ = 0;
    }
}

void MorseDecoder::edge(const MorseDetector::Edge& e) {
    if (e.mark_ended) {
        pending_mark_ += e.length;
        pending_contrast_ += e.contrast * e.length;
        pending_off_ += e.off_rise * e.length;
        pending_weight_ += e.length;
    } else if (pending_mark_ > 0) {
        pending_mark_ += e.length;  // a short gap inside a mark
    } else {
        gap_before_ = space_total_ + e.length;
    }
}

void MorseDecoder::key_up(int32_t run) {
    const double shortest = kShortestRun * timing_.dot_seconds() * MorseDetector::kRate;
    if (pending_mark_ > 0) {
        if (run < shortest) return;
        if (pending_mark_ >= shortest) {
            hand_on_mark();
            detector_.set_dot_seconds(timing_.dot_seconds());
            space_total_ = 0;
        } else {
            space_total_ = gap_before_ + pending_mark_;  // a noise spike inside a space
        }
        pending_mark_ = 0;
        pending_contrast_ = 0.0;
        pending_off_ = 0.0;
        pending_weight_ = 0;
    }
    char out[2];
    const int32_t n = timing_.space(static_cast<double>(space_total_ + run) / MorseDetector::kRate, out);
    print(out, n);
}

void MorseDecoder::process(const int32_t* samples, int32_t count, double tone_hz) { run(samples, count, tone_hz); }

void MorseDecoder::process(const double* samples, int32_t count, double tone_hz) { run(samples, count, tone_hz); }

template <typename Sample>
void MorseDecoder::run(const Sample* samples, int32_t count, double tone_hz) {
    detector_.set_frequency(tone_hz);
    for (int32_t k = 0; k < count; ++k) {
        if (!detector_.put(static_cast<double>(samples[k]))) continue;
        MorseDetector::Read read{};
        while (detector_.next(read)) {
            if (read.changed) edge(read.edge);
            if (!read.key_down) key_up(read.run);
        }
    }
    wpm_.store(timing_.wpm(), std::memory_order_relaxed);
    receiving_.store(detector_.squelch_open(), std::memory_order_relaxed);
}

}  // namespace vortane
