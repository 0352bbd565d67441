// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the sound to standard output as it comes, for pipelines. Unlike a
// file OUTPUT this is not atomic: what was written before a failure has
// already gone to the reader.
#include <sndfile.h>

#include <cstdint>

#include "tools/sound_writer.h"

namespace vortane {

class StdoutSoundWriter : public SoundWriter {
public:
    // format must stream (see format_streams). Ignores SIGPIPE from here on,
    // so a reader that goes away ends the run with an error line and exit 1
    // instead of a silent death. Throws a runtime ToolError when libsndfile
    // refuses to start the stream.
    StdoutSoundWriter(int format, int channels, int sample_rate);
    ~StdoutSoundWriter() override;
    StdoutSoundWriter(const StdoutSoundWriter&) = delete;
    StdoutSoundWriter& operator=(const StdoutSoundWriter&) = delete;

    void write(const int16_t* interleaved, int64_t frames) override;
    void write(const double* interleaved, int64_t frames) override;
    // Ends the stream (an encoder's last frames); standard output stays open.
    void commit() override;

private:
    void check_written(int64_t written, int64_t frames);

    int format_;
    SNDFILE* file_ = nullptr;
    int64_t frames_written_ = 0;
};

}  // namespace vortane
