// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sound_writer.h"

namespace vortane {

SNDFILE* open_sound_fd(int fd, int format, int channels, int sample_rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file != nullptr) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return file;
}

}  // namespace vortane
