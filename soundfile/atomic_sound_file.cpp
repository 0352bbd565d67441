// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/atomic_sound_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "soundfile/output_target.h"
#include "soundfile/partial_file_cleanup.h"
#include "soundfile/sound_file_error.h"
#include "soundfile/sound_file_open.h"

namespace vortane {

namespace {

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The longest name the folder's file system takes.
size_t name_max(int dir_fd) {
    const long max = ::fpathconf(dir_fd, _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 255;
}

// ".NAME<mark>XXXXXX", hidden while partial, with NAME cut (at a character
// boundary of UTF-8) so the whole fits in `limit` bytes.
std::string partial_name(const std::string& name, const char* mark, size_t limit, const std::string& random) {
    const size_t fixed = 1 + std::strlen(mark) + random.size();
    size_t keep = std::min(name.size(), limit > fixed ? limit - fixed : 0);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    std::string out(1, '.');
    out.append(name, 0, keep).append(mark).append(random);
    return out;
}

std::string random_letters(size_t count) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(::getpid() + 131 * i);
    }
    std::string out;
    for (size_t i = 0; i < count; ++i) out += kLetters[bytes[i % sizeof bytes] % (sizeof kLetters - 1)];
    return out;
}

// Blocks every signal for its lifetime, so a file is never made without the
// signal handler knowing about it.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// fsync, where the file system supports it.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

// "stem-N.ext" for "stem.ext" (a leading dot is part of the stem).
std::string numbered(const std::string& name, int n) {
    const std::filesystem::path p(name);
    return p.stem().string() + "-" + std::to_string(n) + p.extension().string();
}

}  // namespace

std::string kept_damaged_name(const std::string& name) {
    const std::filesystem::path p(name);
    return p.stem().string() + "-damaged" + p.extension().string();
}

std::string give_free_name(int dir_fd, const std::string& from, const std::string& wanted) {
    std::string name = wanted;
    for (int n = 2;; ++n) {
        // Atomic and never replacing; file systems without the flag (and
        // without hard links) get link-and-unlink, then a plain check.
        int rc = ::renameat2(dir_fd, from.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::linkat(dir_fd, from.c_str(), dir_fd, name.c_str(), 0);
            if (rc == 0) {
                ::unlinkat(dir_fd, from.c_str(), 0);
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                struct stat st {};
                if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    errno = EEXIST;
                } else {
                    rc = ::renameat(dir_fd, from.c_str(), dir_fd, name.c_str());
                }
            }
        }
        if (rc == 0) return name;
        if (errno != EEXIST || n > 9999) {
            throw SoundFileError("cannot name the file " + name + ": " + std::strerror(errno), errno);
        }
        name = numbered(wanted, n);
    }
}

AtomicSoundFile::AtomicSoundFile(const std::string& target, const std::string& label, int format, int channels,
                                 int sample_rate, const AtomicFileOptions& options)
    : label_(label), format_(format), replace_(options.replace) {
    std::filesystem::path where(target);
    if (replace_) {
        const OutputTarget inspected = inspect_output(target, label);
        if (inspected.kind == OutputTarget::Kind::special) {
            fd_ = ::open(inspected.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) throw SoundFileError("cannot write " + label + ": " + std::strerror(errno), errno);
        } else {
            where = inspected.path;
        }
        if (fd_ < 0) {
            final_name_ = where.filename().string();
            dir_path_ = where.parent_path().empty() ? "." : where.parent_path().string();
            create_partial(true);
            if (inspected.kind == OutputTarget::Kind::regular) {
                // The old file's owner and group where this user may set them
                // (root may; others keep their own), then its mode, which chown may clear.
                if (::fchown(fd_, inspected.owner, inspected.group) != 0) {
                    (void)::fchown(fd_, static_cast<uid_t>(-1), inspected.group);
                }
                ::fchmod(fd_, inspected.mode);
            } else {
                ::fchmod(fd_, new_file_mode());
            }
        }
    } else {
        final_name_ = where.filename().string();
        dir_path_ = where.parent_path().empty() ? "." : where.parent_path().string();
        create_partial(false);
        ::fchmod(fd_, new_file_mode());
    }

    // The descriptor stays ours: commit() syncs it before closing.
    errno = 0;
    file_ = open_sound_fd(fd_, format, channels, sample_rate);
    if (file_ == nullptr) {
        const int saved_errno = errno;
        const bool refused = !format_taken(format, channels, sample_rate);
        const std::string why = write_failure_reason(format, saved_errno, sf_strerror(nullptr));
        discard();
        throw SoundFileError("cannot write " + label + ": " + why, saved_errno, refused);
    }
}

void AtomicSoundFile::create_partial(bool replace) {
    dir_fd_ = ::open(dir_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) throw SoundFileError("cannot create " + label_ + ": " + std::strerror(errno), errno);

    const char* mark = replace ? kOutputMark : kRecordingMark;
    const size_t limit = name_max(dir_fd_);
    if (replace) {
        const std::string pattern = partial_name(final_name_, mark, limit, std::string(kPartialRandomLength, 'X'));
        remove_stale_partial_files(dir_fd_, pattern.substr(0, pattern.size() - kPartialRandomLength),
                                   kPartialRandomLength);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string name = partial_name(final_name_, mark, limit, random_letters(kPartialRandomLength));
        const SignalsHeld held;
        // Private until complete; the mode it ends with is set by the caller.
        fd_ = ::openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // Held until the descriptor closes: a later run sees the file is in use.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            if (replace) register_partial_file(dir_fd_, name);
            temp_name_ = name;
            temp_path_ = (std::filesystem::path(dir_path_) / name).string();
        } else if (errno != EEXIST || attempt >= 100) {
            const int saved_errno = errno;
            fail("cannot create " + label_ + ": " + std::strerror(saved_errno), saved_errno);
        }
    }
}

AtomicSoundFile::~AtomicSoundFile() {
    if (!done_) discard();
}

void AtomicSoundFile::write(const int16_t* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_short(file_, interleaved, frames), frames);
}

void AtomicSoundFile::write(const double* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_double(file_, interleaved, frames), frames);
}

void AtomicSoundFile::check_written(int64_t written, int64_t frames) {
    if (written > 0) frames_written_ += written;
    if (written != frames) {
        const int saved_errno = errno;
        write_failed_ = true;
        throw SoundFileError(
            "cannot write " + label_ + ": " + write_failure_reason(format_, saved_errno, sf_strerror(file_)),
            saved_errno);
    }
}

std::string AtomicSoundFile::name_it(const std::string& wanted) {
    std::string name;
    if (replace_) {
        if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, wanted.c_str()) != 0) {
            const int saved_errno = errno;
            fail("cannot write " + label_ + ": " + std::strerror(saved_errno), saved_errno);
        }
        name = wanted;
    } else {
        try {
            name = give_free_name(dir_fd_, temp_name_, wanted);
        } catch (const SoundFileError& e) {
            fail(e.what(), e.saved_errno());
        }
    }
    if (replace_) forget_partial_file();
    temp_name_.clear();
    done_ = true;
    // And the new name on disk too.
    const bool dir_synced = synced(dir_fd_);
    const int saved_errno = errno;
    ::close(dir_fd_);
    dir_fd_ = -1;
    if (!dir_synced) {
        throw SoundFileError(label_ + " was written but may not be on disk: " + std::strerror(saved_errno),
                             saved_errno);
    }
    return (std::filesystem::path(dir_path_) / name).string();
}

std::string AtomicSoundFile::commit() {
    // Some encoders (FLAC) write their header with the first samples; an empty
    // file would otherwise be left without one, unreadable.
    if (frames_written_ == 0) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    errno = 0;
    const int err = sf_close(file_);
    const int saved_errno = errno;
    file_ = nullptr;
    if (err != 0) {
        fail("cannot write " + label_ + ": " + write_failure_reason(format_, saved_errno, sf_error_number(err)),
             saved_errno);
    }
    if (temp_name_.empty()) {
        // A device: written in place, nothing to name.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot write " + label_ + ": " + std::strerror(errno), errno);
        done_ = true;
        return label_;
    }
    // On disk before it takes the name, so a power cut leaves the old or the new file, whole.
    if (!synced(fd_)) fail("cannot write " + label_ + ": " + std::strerror(errno), errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot write " + label_ + ": " + std::strerror(errno), errno);
    return name_it(final_name_);
}

AtomicSoundFile::Kept AtomicSoundFile::keep_written() {
    Kept kept;
    if (file_ != nullptr) {
        // Writes what the encoder still holds where it can; what fails to
        // reach the disk is cut away by the mending below.
        if (frames_written_ == 0 && !write_failed_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        errno = 0;
        const int err = sf_close(file_);
        const int saved_errno = errno;
        file_ = nullptr;
        if (err != 0) {
            kept.close_error = "cannot write " + label_ + ": " +
                               write_failure_reason(format_, saved_errno, sf_error_number(err));
        }
    }
    if (temp_name_.empty()) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        done_ = true;
        kept.path = label_;
        kept.mend.mended = kept.close_error.empty() && !write_failed_;
        kept.mend.frames = frames_written_;
        return kept;
    }
    if (write_failed_ || !kept.close_error.empty()) {
        kept.mend = mend_sound_file(fd_);
    } else {
        kept.mend.mended = true;
        kept.mend.frames = frames_written_;
    }
    (void)synced(fd_);
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
    kept.path = name_it(kept.mend.mended ? final_name_ : kept_damaged_name(final_name_));
    return kept;
}

void AtomicSoundFile::fail(const std::string& why, int saved_errno) {
    discard();
    throw SoundFileError(why, saved_errno);
}

void AtomicSoundFile::discard() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_name_.empty()) {
        ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
        if (replace_) forget_partial_file();
        temp_name_.clear();
    }
    if (dir_fd_ >= 0) {
        ::close(dir_fd_);
        dir_fd_ = -1;
    }
}

}  // namespace vortane
