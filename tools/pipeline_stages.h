// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ends of the file tool's pipeline around the block processor: the
// stage that feeds it blocks of 1024 frames as the live program gets them,
// and the stage that writes the filtered signal to OUTPUT at INPUT's length.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/signal_path.h"
#include "tools/sound_writer.h"

namespace vortane {

// -1..1 in libsndfile's doubles is this many 16-bit steps.
inline constexpr double kFullScale16 = 32768.0;

// A sample read from a file, in the 16-bit scale, made safe for the rate
// converters: NaN becomes silence and an infinity full scale of its sign, so
// one bad sample cannot spread over the converters' whole filter length.
double finite_sample(double v);

// A sample in the 16-bit scale to the nearest 16-bit value (halves away from
// zero), clamped to the 16-bit range; NaN gives silence.
int16_t to_sample16(double v);

// Gathers 10240 Hz samples into blocks of 1024 and runs each through the
// filter half of the live signal path, as the live program filters its input
// channel. Hands on the filtered frames (mono, or with `stereo` both channels
// interleaved: the binaural output); of the last, padded block only those that
// stand for real input.
class BlockStage {
public:
    using Sink = std::function<void(const int16_t*, size_t)>;

    BlockStage(FilterPath& path, Sink sink, bool stereo = false)
        : path_(path), sink_(std::move(sink)), stereo_(stereo) {}

    void put(const int16_t* samples, size_t count);
    // Converted samples in the 16-bit scale, rounded and clamped by to_sample16.
    void put(const double* samples, size_t count);
    // Pads the last partial block with silence and runs it.
    void finish();

    // Runs after each block has been filtered, before its samples go on.
    std::function<void()> after_block;

    int64_t blocks() const { return blocks_; }
    int64_t clipped_blocks() const { return clipped_; }  // clip_flag set after the block
    int64_t clipped_samples() const { return clipped_samples_; }  // frames held at full scale

private:
    void run_block(size_t keep);

    FilterPath& path_;
    Sink sink_;
    int16_t out_[2 * kBlockLength] = {};  // both output channels, as the stream gets them
    int16_t filtered_[2 * kBlockLength] = {};
    bool stereo_;
    size_t fill_ = 0;
    int64_t blocks_ = 0;
    int64_t clipped_ = 0;
    int64_t clipped_samples_ = 0;
};

// Collects frames (mono, or `in_channels` interleaved) and writes them to
// OUTPUT: as they are when the channel counts agree, else the one filtered
// sample on every channel. Holds them back until the input has come as far,
// so OUTPUT never grows past INPUT's length.
class OutputStage {
public:
    OutputStage(SoundWriter& writer, int channels, int in_channels = 1)
        : writer_(writer), channels_(channels), in_(static_cast<size_t>(in_channels)) {}

    void put(const int16_t* samples, size_t count) {
        shorts_.insert(shorts_.end(), samples, samples + in_ * kept(count));
    }
    // Samples in the 16-bit scale; written as doubles, clipped at full scale.
    void put(const double* samples, size_t count) {
        doubles_.insert(doubles_.end(), samples, samples + in_ * kept(count));
    }

    // From now on, samples beyond `length` frames are dropped as they come:
    // at the end the converters' tails can be longer than INPUT.
    void end_at(int64_t length) { end_ = length; }

    // Writes what is held, up to `limit` frames in all.
    void drain(int64_t limit);
    // Writes what is held and pads with silence to exactly `length` frames.
    void finish(int64_t length);

private:
    size_t kept(size_t count) const;
    template <typename T>
    void drain_held(std::vector<T>& held, int64_t limit);
    void write_frames(const int16_t* samples, size_t count);
    void write_frames(const double* samples, size_t count);

    SoundWriter& writer_;
    int channels_;
    size_t in_;  // channels of the frames put
    int64_t written_ = 0;
    int64_t end_ = -1;  // no end known yet
    std::vector<int16_t> shorts_;
    std::vector<double> doubles_;
    std::vector<int16_t> frames16_;
    std::vector<double> framesd_;
};

}  // namespace vortane
