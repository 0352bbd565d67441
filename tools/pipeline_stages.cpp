// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pipeline_stages.h"

#include <algorithm>
#include <cmath>

namespace vortane {

double finite_sample(double v) {
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) return v > 0 ? kFullScale16 : -kFullScale16;
    return v;
}

int16_t to_sample16(double v) {
    if (std::isnan(v)) return 0;
    // Rounding comes before the limits, so 32767.5 becomes 32768 and is then held at 32767. The
    // limits must come before the cast, because converting an out-of-range double to int16_t is
    // undefined.
    v = std::round(v);
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

// fill_ lives on between calls, so block borders do not depend on how the caller cuts its data.
// After 1000 samples, a put of 100 completes a block with the first 24 and leaves 76 waiting.
void BlockStage::put(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        path_.filter_input[fill_] = samples[i];
        if (++fill_ == kBlockLength) run_block(kBlockLength);
    }
}

void BlockStage::put(const double* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        path_.filter_input[fill_] = to_sample16(samples[i]);
        if (++fill_ == kBlockLength) run_block(kBlockLength);
    }
}

void BlockStage::finish() {
    if (fill_ == 0) return;
    const size_t keep = fill_;
    // The zeros also overwrite samples left from the previous block. With 300 samples waiting, 724
    // zeros are added and only 300 frames are handed on.
    for (size_t k = fill_; k < kBlockLength; ++k) path_.filter_input[k] = 0;
    run_block(keep);
}

// The clip flag is stored before after_block runs, so the hook can read this block's value. Only
// the first `keep` frames are counted as clipped and passed to the sink, which leaves the padding
// out of both.
void BlockStage::run_block(size_t keep) {
    path_.state.clip_flag.store(filter_block(path_, out_), std::memory_order_relaxed);
    ++blocks_;
    if (path_.state.clip_flag.load(std::memory_order_relaxed) != 0) ++clipped_;
    if (after_block) after_block();
    for (size_t k = 0; k < keep; ++k) clipped_samples_ += frame_saturated(path_, static_cast<int32_t>(k)) ? 1 : 0;
    if (stereo_) {
        std::copy(out_, out_ + 2 * keep, filtered_);
    } else {
        // out_ holds pairs, and mono output takes the second sample of each pair.
        for (size_t k = 0; k < keep; ++k) filtered_[k] = out_[2 * k + 1];
    }
    fill_ = 0;
    sink_(filtered_, keep);
}

// Counts frames already written and those still held. With an end of 1000, 900 written and 60
// held, a put of 100 keeps 40; once the end is reached it keeps none.
size_t OutputStage::kept(size_t count) const {
    if (end_ < 0) return count;
    const int64_t held = static_cast<int64_t>((shorts_.size() + doubles_.size()) / in_);
    return static_cast<size_t>(std::clamp<int64_t>(end_ - written_ - held, 0, static_cast<int64_t>(count)));
}

// Held shorts go out before held doubles whatever their order of arrival, so one stage should be
// fed only one kind.
void OutputStage::drain(int64_t limit) {
    drain_held(shorts_, limit);
    drain_held(doubles_, limit);
}

void OutputStage::finish(int64_t length) {
    drain(length);
    constexpr int64_t kPiece = 8192;
    // The silence buffer is capped at one piece and reused: 20000 missing frames are written as
    // 8192, 8192 and 3616. If nothing is missing it is empty and the loop does not run.
    const std::vector<int16_t> silence(in_ * static_cast<size_t>(std::clamp<int64_t>(length - written_, 0, kPiece)), 0);
    while (written_ < length) write_frames(silence.data(), static_cast<size_t>(std::min(length - written_, kPiece)));
}

template <typename T>
void OutputStage::drain_held(std::vector<T>& held, int64_t limit) {
    const int64_t room = std::clamp<int64_t>(limit - written_, 0, static_cast<int64_t>(held.size() / in_));
    if (room == 0) return;
    write_frames(held.data(), static_cast<size_t>(room));
    held.erase(held.begin(), held.begin() + room * static_cast<int64_t>(in_));
}

void OutputStage::write_frames(const int16_t* samples, size_t count) {
    if (static_cast<size_t>(channels_) == in_) {
        writer_.write(samples, static_cast<int64_t>(count));
    } else {
        const size_t ch = static_cast<size_t>(channels_);
        frames16_.resize(ch * count);
        for (size_t k = 0; k < count; ++k) {
            std::fill_n(frames16_.begin() + static_cast<std::ptrdiff_t>(ch * k), ch, samples[k]);
        }
        writer_.write(frames16_.data(), static_cast<int64_t>(count));
    }
    written_ += static_cast<int64_t>(count);
}

void OutputStage::write_frames(const double* samples, size_t count) {
    const size_t ch = static_cast<size_t>(channels_);
    framesd_.resize(ch * count);
    for (size_t k = 0; k < count; ++k) {
        // Dividing by full scale brings the samples back to -1..1, so 16384 becomes 0.5. When the
        // channel counts differ, the first sample of each input frame goes to every output
        // channel.
        for (size_t c = 0; c < ch; ++c) framesd_[ch * k + c] = samples[in_ * k + (in_ == ch ? c : 0)] / kFullScale16;
    }
    writer_.write(framesd_.data(), static_cast<int64_t>(count));
    written_ += static_cast<int64_t>(count);
}

}  // namespace vortane
