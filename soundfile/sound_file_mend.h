// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mends the header of a sound file whose writing stopped before it was
// closed (a killed program, a full disk), so that it holds, as a valid file,
// every whole frame that reached the disk.
#include <cstdint>
#include <string>

namespace vortane {

struct MendResult {
    bool mended = false;  // a valid file now (it may hold no frames)
    int64_t frames = 0;   // the frames it holds
    std::string why;      // why it could not be mended
};

// fd: the file open for reading and writing; the container is told by its
// first bytes. WAV: the RIFF and data sizes are set to what the file holds,
// cut to whole frames. FLAC: the file is cut after its last frame that
// decodes whole, STREAMINFO's sample count set to the frames before it and
// its MD5 cleared when it no longer holds. Other containers, or files
// without a readable header, are left as they are (mended false).
MendResult mend_sound_file(int fd);

}  // namespace vortane
