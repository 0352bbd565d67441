// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/partial_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "soundfile/atomic_sound_file.h"
#include "soundfile/partial_file_cleanup.h"
#include "soundfile/sound_file_error.h"
#include "soundfile/sound_file_mend.h"

namespace vortane {

namespace {

// NAME of ".NAME.recording-XXXXXX", or empty for any other name.
std::string recorded_name(const std::string& partial) {
    // `at` is where the mark must start, counted back from the end, so a NAME that contains the
    // mark itself is still split at the last one. With an 11-byte mark and 6 random characters,
    // ".a.recording-AbC123" has 19 bytes: `at` is 2 and NAME is "a". The least size leaves room
    // for the dot and one byte of NAME.
    const size_t mark = std::strlen(kRecordingMark);
    if (partial.size() < 2 + mark + kPartialRandomLength || partial[0] != '.') return {};
    const size_t at = partial.size() - kPartialRandomLength - mark;
    if (partial.compare(at, mark, kRecordingMark) != 0 || !is_random_part(partial, at + mark)) return {};
    return partial.substr(1, at - 1);
}

}  // namespace

std::vector<RecoveredRecording> recover_partial_recordings(const std::string& folder) {
    std::vector<RecoveredRecording> found;
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return found;
    // flock is advisory and belongs to the open file description, so the second descriptor can
    // write, and closing it does not release the lock.
    for_each_abandoned_file(
        dir_fd, [](const std::string& name) { return !recorded_name(name).empty(); },
        [&](int, const std::string& partial) {
            // The lock stays on the read-only descriptor while this one mends.
            const int fd = ::openat(dir_fd, partial.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return;
            RecoveredRecording r;
            r.partial = partial;
            const MendResult mend = mend_sound_file(fd);
            struct stat st {};
            // Taken after mending, so the size is the one the cut left. A file that could not be
            // mended but has bytes does not count as empty and is kept.
            const bool empty = ::fstat(fd, &st) == 0 && (st.st_size == 0 || (mend.mended && mend.frames == 0));
            ::fsync(fd);
            ::close(fd);
            if (empty) {
                ::unlinkat(dir_fd, partial.c_str(), 0);
                // Reported too: the empty path tells the caller that the file was removed.
                found.push_back(r);
                return;
            }
            r.frames = mend.frames;
            r.mended = mend.mended;
            r.why = mend.why;
            const std::string wanted = recorded_name(partial);
            try {
                const std::string name = give_free_name(dir_fd, partial, mend.mended ? wanted : kept_damaged_name(wanted));
                r.path = (std::filesystem::path(folder) / name).string();
            } catch (const SoundFileError& e) {
                // Without a new name the file stays under its hidden one, and this reason replaces
                // the one from mending.
                r.why = e.what();
                r.path = (std::filesystem::path(folder) / partial).string();
            }
            found.push_back(r);
        });
    ::fsync(dir_fd);
    ::close(dir_fd);
    return found;
}

}  // namespace vortane
