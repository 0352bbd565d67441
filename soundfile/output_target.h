// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What is at a sound file's target before it is written, and so how it may
// be written: a new or existing regular file is replaced atomically (keeping an existing file's
// mode and owner), a device or other special file is written in place, and a
// symbolic link is written through to the file it names.
#include <sys/types.h>

#include <string>

namespace vortane {

struct OutputTarget {
    enum class Kind {
        absent,   // nothing there yet: a new file with the usual mode (0666 less the umask)
        regular,  // an existing file, replaced by a complete new one with its mode and owner
        special,  // a device, pipe or the like, written directly
    };
    Kind kind = Kind::absent;
    std::string path;  // where to write: OUTPUT, or the file its symbolic links lead to
    mode_t mode = 0;   // permission bits of an existing file
    uid_t owner = 0;
    gid_t group = 0;
};

// Looks at `output` without changing it. Throws SoundFileError, naming it as
// `label` ("OUTPUT 'x'"), when it may not be written (for example "Permission
// denied" for a read-only file, as the running user sees it) or is a symbolic
// link to nothing.
OutputTarget inspect_output(const std::string& output, const std::string& label);

}  // namespace vortane
