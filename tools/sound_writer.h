// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the file tool's filtered frames go: a file replaced atomically
// (AtomicSoundWriter) or standard output (StdoutSoundWriter).
#include <cstdint>

#include <sndfile.h>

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
// when libsndfile refuses; sf_strerror(nullptr) then says why.
SNDFILE* open_sound_fd(int fd, int format, int channels, int sample_rate);

}  // namespace vortane
