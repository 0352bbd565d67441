// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file tool's OUTPUT as an AtomicSoundFile: written under a hidden
// partial name and renamed into place only once complete and on disk, so a
// failed, interrupted or power-cut run never leaves a partial OUTPUT (an
// existing OUTPUT stays as it was). What is already at OUTPUT is respected:
// see OutputTarget.
#include <cstdint>
#include <memory>
#include <string>

#include "soundfile/atomic_sound_file.h"
#include "tools/sound_writer.h"

namespace vortane {

class AtomicSoundWriter : public SoundWriter {
public:
    // Throws a runtime ToolError when OUTPUT may not be written or the file
    // cannot be created, a usage one when libsndfile refuses the format.
    AtomicSoundWriter(const std::string& target, int format, int channels, int sample_rate);

    void write(const int16_t* interleaved, int64_t frames) override;
    void write(const double* interleaved, int64_t frames) override;
    void commit() override;

    // The temporary file; empty when writing straight to a device.
    const std::string& temp_path() const { return file_->temp_path(); }

private:
    std::unique_ptr<AtomicSoundFile> file_;  // removes the partial file unless committed
};

}  // namespace vortane
