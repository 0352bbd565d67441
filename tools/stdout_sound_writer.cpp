// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/stdout_sound_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/tool_error.h"

namespace vortane {

// Sends blocks of samples through libsndfile to the already open standard output. The constructor
// starts the stream, write adds the frames that went out to a running count, and commit closes the
// handle and reports a failure to do so. No write may follow commit, which leaves no handle
// behind.
StdoutSoundWriter::StdoutSoundWriter(int format, int channels, int sample_rate) : format_(format) {
    ::signal(SIGPIPE, SIG_IGN);
    // Standard output is not ours to close.
    errno = 0;
    file_ = open_sound_fd(STDOUT_FILENO, format, channels, sample_rate);
    if (file_ == nullptr) throw open_failure("to standard output", format, channels, sample_rate, errno);
}

// Closes the stream when commit did not, for example after a write threw; an error from the close
// is dropped here.
StdoutSoundWriter::~StdoutSoundWriter() {
    if (file_ != nullptr) sf_close(file_);
}

void StdoutSoundWriter::write(const int16_t* interleaved, int64_t frames) {
    // Cleared so that a failure is not explained by an errno left from an earlier call.
    errno = 0;
    check_written(sf_writef_short(file_, interleaved, frames), frames);
}

void StdoutSoundWriter::write(const double* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_double(file_, interleaved, frames), frames);
}

void StdoutSoundWriter::check_written(int64_t written, int64_t frames) {
    if (written != frames) {
        throw file_error("cannot write to standard output: " +
                         write_failure_reason(format_, errno, sf_strerror(file_)));
    }
    frames_written_ += written;
}

void StdoutSoundWriter::commit() {
    // An encoder that writes its header with the first samples (FLAC) still
    // gives a readable stream when there were none.
    if (frames_written_ == 0) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    errno = 0;
    const int err = sf_close(file_);
    // Saved before building the message can change it.
    const int saved_errno = errno;
    // Cleared before the throw below, so the destructor does not close the handle a second time.
    file_ = nullptr;
    if (err != 0) {
        throw file_error("cannot write to standard output: " +
                         write_failure_reason(format_, saved_errno, sf_error_number(err)));
    }
}

}  // namespace vortane
