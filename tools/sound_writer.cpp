// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sound_writer.h"

namespace vortane {

// Builds the error for an output that would not open and returns it for the caller to throw,
// testing the format first so that a bad choice of channels or rate is not reported as a system
// failure.
ToolError open_failure(const std::string& where, int format, int channels, int sample_rate, int saved_errno) {
    if (!format_taken(format, channels, sample_rate)) {
        return usage_error("cannot write " + where + ": its format does not take " + std::to_string(channels) +
                           (channels == 1 ? " channel" : " channels") + " at " + std::to_string(sample_rate) +
                           " Hz");
    }
    return file_error("cannot write " + where + ": " +
                      write_failure_reason(format, saved_errno, sf_strerror(nullptr)));
}

}  // namespace vortane
