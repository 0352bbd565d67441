// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/stdout_sound_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/tool_error.h"

namespace vortane {

namespace {

// libsndfile keeps errno of a failed write; its own text is the fallback.
std::string write_failure(SNDFILE* file, int saved_errno) {
    return "cannot write to standard output: " +
           std::string(saved_errno != 0 ? std::strerror(saved_errno) : sf_strerror(file));
}

}  // namespace

StdoutSoundWriter::StdoutSoundWriter(int format, int channels, int sample_rate) {
    ::signal(SIGPIPE, SIG_IGN);
    // Standard output is not ours to close.
    file_ = open_sound_fd(STDOUT_FILENO, format, channels, sample_rate);
    if (file_ == nullptr) {
        throw file_error("cannot write to standard output at " + std::to_string(sample_rate) +
                         " Hz: " + sf_strerror(nullptr));
    }
}

StdoutSoundWriter::~StdoutSoundWriter() {
    if (file_ != nullptr) sf_close(file_);
}

void StdoutSoundWriter::write(const int16_t* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_short(file_, interleaved, frames), frames);
}

void StdoutSoundWriter::write(const double* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_double(file_, interleaved, frames), frames);
}

void StdoutSoundWriter::check_written(int64_t written, int64_t frames) {
    if (written != frames) throw file_error(write_failure(file_, errno));
    frames_written_ += written;
}

void StdoutSoundWriter::commit() {
    // An encoder that writes its header with the first samples (FLAC) still
    // gives a readable stream when there were none.
    if (frames_written_ == 0) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    errno = 0;
    const int err = sf_close(file_);
    const int saved_errno = errno;
    file_ = nullptr;
    if (err != 0) {
        throw file_error("cannot write to standard output: " +
                         std::string(saved_errno != 0 ? std::strerror(saved_errno) : sf_error_number(err)));
    }
}

}  // namespace vortane
