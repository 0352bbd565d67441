// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "soundfile/sound_file_error.h"

namespace vortane {

namespace fs = std::filesystem;

OutputTarget inspect_output(const std::string& output, const std::string& label) {
    OutputTarget target;
    target.path = output;

    struct stat link_st {};
    // lstat looks at the link itself, so a link to a missing file is not mistaken for an absent
    // target, which returns here with its path unchanged.
    if (::lstat(output.c_str(), &link_st) != 0) {
        if (errno == ENOENT) return target;
        throw SoundFileError("cannot write " + label + ": " + std::strerror(errno), errno);
    }
    if (S_ISLNK(link_st.st_mode)) {
        std::error_code ec;
        // Follows the whole chain of links, so the later rename replaces the file at its end and
        // leaves the links in place.
        const fs::path resolved = fs::canonical(output, ec);
        if (ec) {
            throw SoundFileError(label + " is a symbolic link to a missing file: not writing through it");
        }
        target.path = resolved.string();
    }

    struct stat st {};
    if (::stat(target.path.c_str(), &st) != 0) {
        throw SoundFileError("cannot write " + label + ": " + std::strerror(errno), errno);
    }
    // Returns before the trial open, so a device or pipe is opened only by the writer. Mode, owner
    // and group stay 0 and mean nothing for this kind.
    if (!S_ISREG(st.st_mode)) {
        target.kind = OutputTarget::Kind::special;
        return target;
    }
    // Opening for writing (without truncating) asks the system exactly what the
    // running user may do: a read-only file is refused, as careful tools do.
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw SoundFileError("cannot write " + label + ": " + std::strerror(errno), errno);
    ::close(fd);
    target.kind = OutputTarget::Kind::regular;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    target.mode = st.st_mode & 07777;
    target.owner = st.st_uid;
    target.group = st.st_gid;
    return target;
}

}  // namespace vortane
