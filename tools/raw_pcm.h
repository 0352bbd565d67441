// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Headerless little-endian samples (sox's "-t raw"), read from a file or from
// standard input as they come: a read returns the frames a pipe holds as soon
// as it holds one, so a live pipe is filtered with a bounded delay instead of
// waiting for a full buffer (libsndfile's own reads wait until theirs is full).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_source.h"

namespace vortane {

class RawPcmReader : public SampleSource {
public:
    // path "-" is standard input. subtype: SF_FORMAT_PCM_S8, _PCM_U8,
    // _PCM_16, _PCM_24, _PCM_32, _FLOAT or _DOUBLE. Throws a runtime
    // ToolError when the file cannot be opened, a usage one for a terminal.
    RawPcmReader(const std::string& path, int sample_rate, int channels, int subtype);
    ~RawPcmReader() override;
    RawPcmReader(const RawPcmReader&) = delete;
    RawPcmReader& operator=(const RawPcmReader&) = delete;

    int channels() const override { return channels_; }
    int sample_rate() const override { return rate_; }
    int subtype() const override { return subtype_; }
    bool is_pcm16() const override { return sample_bytes_ == 2; }
    bool length_known() const override { return length_known_; }
    int64_t frames() const override { return frames_; }
    int64_t promised_frames() const override { return 0; }
    const std::string& end_reason() const override { return no_reason_; }

    int64_t read(int16_t* interleaved, int64_t frames) override;
    int64_t read(double* interleaved, int64_t frames) override;

    // The bytes of an incomplete last frame, dropped at the end.
    int64_t dropped_bytes() const override { return ended_ ? static_cast<int64_t>(pending_.size()) : 0; }

private:
    // Fills pending_ until it holds a whole frame (or the input ends) and
    // returns how many whole frames, up to `frames`, it holds.
    int64_t gather(int64_t frames);
    void consume(int64_t frames);
    // Sample `index` of pending_ in the -1..1 scale.
    double sample_at(size_t index) const;

    std::string name_;  // for messages
    int fd_ = -1;
    bool own_fd_ = false;
    int rate_;
    int channels_;
    int subtype_;
    size_t sample_bytes_;
    size_t frame_bytes_;
    bool length_known_ = false;
    int64_t frames_ = 0;
    bool ended_ = false;
    std::vector<unsigned char> pending_;  // bytes read and not yet handed on
    std::string no_reason_;
};

}  // namespace vortane
