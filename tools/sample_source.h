// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the file tool's input frames come from: a sound file or stream that
// libsndfile decodes (SoundReader), or headerless samples (RawPcmReader).
#include <cstdint>
#include <string>

namespace vortane {

class SampleSource {
public:
    virtual ~SampleSource() = default;

    virtual int channels() const = 0;
    virtual int sample_rate() const = 0;
    // The libsndfile sample form of the input (SF_FORMAT_PCM_16, _FLOAT, ...).
    virtual int subtype() const = 0;
    // Samples stored as 16-bit PCM: read as shorts they come through unchanged.
    virtual bool is_pcm16() const = 0;
    // False for a pipe: its length is unknown (no progress bar).
    virtual bool length_known() const = 0;
    virtual int64_t frames() const = 0;           // the length, where known
    virtual int64_t promised_frames() const = 0;  // what a header promises; 0 when it promises nothing
    virtual const std::string& end_reason() const = 0;  // the decoder's words when it stopped early
    // Bytes at the end that made no whole frame, left out (raw samples only).
    virtual int64_t dropped_bytes() const { return 0; }

    // Read up to `frames` interleaved frames, in the 16-bit or the -1..1
    // scale; return how many were read (0 at the end). A stream gives what
    // it has as soon as it has a frame, rather than waiting for `frames`.
    virtual int64_t read(int16_t* interleaved, int64_t frames) = 0;
    virtual int64_t read(double* interleaved, int64_t frames) = 0;
};

}  // namespace vortane
