// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/morse_decoder.h"

namespace vortane {

namespace {

constexpr double kShortestRun = 0.3;  // of a dot: shorter marks and gaps are noise

}  // namespace

void MorseDecoder::reset() {
    detector_ = MorseDetector{};
    timing_ = MorseTiming{};
    pending_mark_ = 0;
    space_total_ = 0;
    gap_before_ = 0;
    wpm_.store(timing_.wpm(), std::memory_order_relaxed);
    receiving_.store(false, std::memory_order_relaxed);
}

void MorseDecoder::finish() {
    const double shortest = kShortestRun * timing_.dot_seconds() * MorseDetector::kRate;
    if (pending_mark_ >= shortest) timing_.mark(static_cast<double>(pending_mark_) / MorseDetector::kRate);
    pending_mark_ = 0;
    char out[2];
    const int32_t n = timing_.space(1.0e9, out);
    for (int32_t i = 0; i < n; ++i) {
        if (out[i] != ' ') chars_.push(out[i]);
    }
}

void MorseDecoder::edge(const MorseDetector::Edge& e) {
    if (e.mark_ended) {
        pending_mark_ += e.length;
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
            timing_.mark(static_cast<double>(pending_mark_) / MorseDetector::kRate,
                         static_cast<double>(gap_before_) / MorseDetector::kRate);
            detector_.set_dot_seconds(timing_.dot_seconds());
            space_total_ = 0;
        } else {
            space_total_ = gap_before_ + pending_mark_;  // a noise spike inside a space
        }
        pending_mark_ = 0;
    }
    char out[2];
    const int32_t n = timing_.space(static_cast<double>(space_total_ + run) / MorseDetector::kRate, out);
    for (int32_t i = 0; i < n; ++i) chars_.push(out[i]);
}

void MorseDecoder::process(const int32_t* samples, int32_t count, double tone_hz) {
    detector_.set_frequency(tone_hz);
    for (int32_t k = 0; k < count; ++k) {
        bool changed = false;
        MorseDetector::Edge edge{};
        if (!detector_.put(static_cast<double>(samples[k]), changed, edge)) continue;
        if (changed) this->edge(edge);
        if (!detector_.key_down()) key_up(detector_.run_length());
    }
    wpm_.store(timing_.wpm(), std::memory_order_relaxed);
    receiving_.store(detector_.squelch_open(), std::memory_order_relaxed);
}

}  // namespace vortane
