// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a libsndfile writer on a descriptor, and the words for a write
// that failed, shared by every writer of sound files.
#include <sndfile.h>

#include <string>

namespace vortane {

// Opens a libsndfile writer on fd (which stays the caller's to close) with
// clipping on, so doubles beyond full scale are clipped, not wrapped. Null
// when libsndfile refuses.
SNDFILE* open_sound_fd(int fd, int format, int channels, int sample_rate);

// Whether libsndfile takes this format with these channels at this rate at all.
bool format_taken(int format, int channels, int sample_rate);

// Why a write failed, in the writer's words: the system's reason where there
// is one (saved_errno of the failed call), else libsndfile's text without its
// "Error :" prefix; a FLAC stream that fails without one is the encoder's
// failure (libsndfile names its decoder for both directions).
std::string write_failure_reason(int format, int saved_errno, const char* library_text);

}  // namespace vortane
