// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/atomic_sound_writer.h"

#include "soundfile/sound_file_error.h"
#include "tools/tool_error.h"

namespace vortane {

// Passes samples and the final commit on to one AtomicSoundFile, which the constructor creates,
// and turns each SoundFileError it throws into one of the tool's own errors. commit has to be the
// last call: without it the destructor of the file removes the partial output.
AtomicSoundWriter::AtomicSoundWriter(const std::string& target, int format, int channels, int sample_rate) {
    const std::string where = "OUTPUT '" + target + "'";
    try {
        file_ = std::make_unique<AtomicSoundFile>(target, where, format, channels, sample_rate);
    } catch (const SoundFileError& e) {
        // A refused format is reported from the format, channels and rate that were asked for,
        // with the saved errno.
        if (e.format_refused()) throw open_failure(where, format, channels, sample_rate, e.saved_errno());
        throw file_error(e.what());
    }
}

void AtomicSoundWriter::write(const int16_t* interleaved, int64_t frames) {
    try {
        file_->write(interleaved, frames);
    } catch (const SoundFileError& e) {
        throw file_error(e.what());
    }
}

void AtomicSoundWriter::write(const double* interleaved, int64_t frames) {
    try {
        file_->write(interleaved, frames);
    } catch (const SoundFileError& e) {
        throw file_error(e.what());
    }
}

void AtomicSoundWriter::commit() {
    try {
        file_->commit();
    } catch (const SoundFileError& e) {
        throw file_error(e.what());
    }
}

}  // namespace vortane
