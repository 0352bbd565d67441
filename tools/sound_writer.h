// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the file tool's filtered frames go: a file replaced atomically
// (AtomicSoundWriter) or standard output (StdoutSoundWriter).
#include <cstdint>
#include <string>

#include <sndfile.h>

#include "soundfile/sound_file_open.h"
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

// The error for a writer open_sound_fd refused on `where` ("OUTPUT 'x'",
// "to standard output"): a usage error when libsndfile does not take the format
// with these channels at this rate, else a runtime error with the reason.
ToolError open_failure(const std::string& where, int format, int channels, int sample_rate, int saved_errno);

}  // namespace vortane
