// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a sound file into a temporary file beside the target and renames it
// into place only once it is complete and on disk, so a failed, interrupted
// or power-cut run never leaves a partial OUTPUT (an existing OUTPUT stays as
// it was). What is already at OUTPUT is respected: see OutputTarget.
#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/output_target.h"
#include "tools/sound_writer.h"

namespace vortane {

class AtomicSoundWriter : public SoundWriter {
public:
    // Creates the temporary file in the target's folder (or opens a device).
    // Throws a runtime ToolError when OUTPUT may not be written, the file
    // cannot be created or libsndfile refuses the format.
    AtomicSoundWriter(const std::string& target, int format, int channels, int sample_rate);
    // Without commit(): closes and removes the temporary file.
    ~AtomicSoundWriter() override;
    AtomicSoundWriter(const AtomicSoundWriter&) = delete;
    AtomicSoundWriter& operator=(const AtomicSoundWriter&) = delete;

    void write(const int16_t* interleaved, int64_t frames) override;
    void write(const double* interleaved, int64_t frames) override;

    // Closes the file, syncs it, renames it to the target and syncs the
    // folder. Throws on failure, after removing the temporary file.
    void commit() override;

    // The temporary file; empty when writing straight to a device.
    const std::string& temp_path() const { return temp_path_; }

private:
    void create_temporary(const OutputTarget& target);
    void check_written(int64_t written, int64_t frames);
    [[noreturn]] void fail(const std::string& why);
    void discard();

    std::string target_;      // OUTPUT as the user named it, for messages
    int format_;
    std::string final_name_;  // the name in dir_fd_ that the temporary file is renamed to
    std::string temp_name_;   // the temporary file's name in dir_fd_
    std::string temp_path_;
    int dir_fd_ = -1;
    int fd_ = -1;
    SNDFILE* file_ = nullptr;
    int64_t frames_written_ = 0;
    bool committed_ = false;
};

}  // namespace vortane
