// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the file tool's filtered frames go: a file replaced atomically
// (AtomicSoundWriter) or standard output (StdoutSoundWriter).
#include <cstdint>
#include <string>

#include <sndfile.h>

#include "tools/tool_error.h"

namespace vortane {

class SoundWriter {
public:
    virtual ~SoundWriter() = default;

    // Interleaved frames: 16-bit samples, or doubles in -1..1 (clipped beyond).
    // Throw a runtime ToolError when they cannot be written.
    virtual void write(const int16_t* interleaved, int64_t frames) = 0;
    virtual void write(const double* interleaved, int64_t frames) = 0;

    // Completes the output after the last frame. Throws on failure.
    virtual void commit() = 0;
};

// Opens a libsndfile writer on fd (which stays the caller's to close) with
// clipping on, so doubles beyond full scale are clipped, not wrapped. Null
// when libsndfile refuses; open_failure then says why.
SNDFILE* open_sound_fd(int fd, int format, int channels, int sample_rate);

// Why a write failed, in the writer's words: the system's reason where there
// is one (saved_errno of the failed call), else libsndfile's text without its
// "Error :" prefix; a FLAC stream that fails without one is the encoder's
// failure (libsndfile names its decoder for both directions).
std::string write_failure_reason(int format, int saved_errno, const char* library_text);

// The error for a writer open_sound_fd refused on `where` ("OUTPUT 'x'",
// "to standard output"): a usage error when libsndfile does not take the format
// with these channels at this rate, else a runtime error with the reason.
ToolError open_failure(const std::string& where, int format, int channels, int sample_rate, int saved_errno);

}  // namespace vortane
