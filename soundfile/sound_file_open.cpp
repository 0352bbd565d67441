// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/sound_file_open.h"

#include <cstring>

#include "soundfile/sound_file_error.h"

namespace vortane {

SNDFILE* open_sound_fd(int fd, int format, int channels, int sample_rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    // SF_FALSE keeps sf_close from closing fd. For writing, libsndfile takes the format, channels
    // and rate from info, whose other fields start at zero.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file != nullptr) {
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // 16-bit samples into a float file: in the -1..1 scale, as read.
        sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    }
    return file;
}

bool format_taken(int format, int channels, int sample_rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    return sf_format_check(&info) == SF_TRUE;
}

// The order matters: errno wins for a FLAC file too, so a full disk is not reported as an encoder
// failure. The mask drops the sample type, so FLAC with 16-bit or 24-bit samples matches alike.
std::string write_failure_reason(int format, int saved_errno, const char* library_text) {
    if (saved_errno != 0) return std::strerror(saved_errno);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) return "the FLAC encoder failed";
    return library_words(library_text);
}

}  // namespace vortane
