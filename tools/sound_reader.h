// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a sound file, or standard input ("-"), with libsndfile, frame by
// frame, as 16-bit integers or as doubles in -1..1.
#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/sample_source.h"

namespace vortane {

class SoundReader : public SampleSource {
public:
    // Throws a runtime ToolError with a one-line reason when the file is
    // missing, unreadable or not in a format libsndfile knows, and a usage
    // ToolError for "-" when standard input is a terminal.
    explicit SoundReader(const std::string& path);
    ~SoundReader() override;
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    int channels() const override { return info_.channels; }
    int sample_rate() const override { return info_.samplerate; }
    int subtype() const override { return info_.format & SF_FORMAT_SUBMASK; }
    int64_t frames() const override { return info_.frames; }  // as libsndfile counts them in the file
    // False for a pipe: its length is unknown (no progress bar); only a WAV
    // or AIFF sample chunk's size that its writer knew is promised.
    bool length_known() const override { return !streamed_; }
    // The frames the header promises, which a cut-short file does not hold
    // (libsndfile counts only what is there); frames() where it says nothing.
    int64_t promised_frames() const override { return promised_frames_; }
    // Samples stored as 16-bit PCM: read as shorts they come through unchanged.
    bool is_pcm16() const override { return subtype() == SF_FORMAT_PCM_16; }

    // Read up to `frames` interleaved frames; return how many were read (0 at
    // the end). Throw a runtime ToolError on a read error, except one before
    // the header's length, which ends the input there (see end_reason).
    int64_t read(int16_t* interleaved, int64_t frames) override;
    int64_t read(double* interleaved, int64_t frames) override;

    // The decoder's reason when it stopped before promised_frames() (a
    // compressed file cut short); empty otherwise.
    const std::string& end_reason() const override { return end_reason_; }

private:
    int64_t checked(int64_t got);
    int64_t header_frames();

    std::string name_;  // for messages: "INPUT 'path'" or "standard input"
    bool streamed_ = false;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    int64_t promised_frames_ = 0;
    int64_t frames_read_ = 0;
    bool ended_early_ = false;
    std::string end_reason_;
};

}  // namespace vortane
