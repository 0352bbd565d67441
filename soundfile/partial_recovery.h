// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings that a killed program (SIGKILL, a crash, a power cut) left as
// hidden partial files are named and kept by the next start.
#include <cstdint>
#include <string>
#include <vector>

namespace vortane {

struct RecoveredRecording {
    std::string partial;  // the hidden name it had
    std::string path;     // where it is now; empty when it held nothing and was removed
    int64_t frames = 0;
    bool mended = false;  // false: kept as it was, under kept_damaged_name()
    std::string why;      // why it could not be mended
};

// In `folder`, each abandoned ".NAME.recording-XXXXXX" (see
// for_each_abandoned_file) gets its header mended (mend_sound_file) and the
// name NAME, or a free numbered one; one that cannot be mended is kept as it
// is under the visible kept_damaged_name(NAME); one that holds no frames is
// removed. Files a running recording holds are left alone.
std::vector<RecoveredRecording> recover_partial_recordings(const std::string& folder);

}  // namespace vortane
