// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/atomic_sound_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/partial_file_cleanup.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

constexpr char kPartialMark[] = ".partial-";
constexpr size_t kRandomLength = 6;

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

// ".NAME.partial-XXXXXX", hidden while partial, with NAME cut (at a character
// boundary of UTF-8) so the whole fits in `limit` bytes.
std::string temporary_name(const std::string& name, size_t limit, const std::string& random) {
    const size_t fixed = 1 + sizeof kPartialMark - 1 + random.size();
    size_t keep = std::min(name.size(), limit > fixed ? limit - fixed : 0);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    std::string out(1, '.');
    out.append(name, 0, keep).append(kPartialMark).append(random);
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

}  // namespace

AtomicSoundWriter::AtomicSoundWriter(const std::string& target, int format, int channels, int sample_rate)
    : target_(target), format_(format) {
    const OutputTarget where = inspect_output(target);
    if (where.kind == OutputTarget::Kind::special) {
        fd_ = ::open(where.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw file_error("cannot write OUTPUT '" + target + "': " + std::strerror(errno));
    } else {
        create_temporary(where);
    }

    // The descriptor stays ours: commit() syncs it before closing.
    errno = 0;
    file_ = open_sound_fd(fd_, format, channels, sample_rate);
    if (file_ == nullptr) {
        const ToolError error = open_failure("OUTPUT '" + target + "'", format, channels, sample_rate, errno);
        discard();
        throw error;
    }
}

void AtomicSoundWriter::create_temporary(const OutputTarget& where) {
    const std::filesystem::path t(where.path);
    std::filesystem::path dir = t.parent_path();
    if (dir.empty()) dir = ".";
    final_name_ = t.filename().string();
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) throw file_error("cannot create OUTPUT '" + target_ + "': " + std::strerror(errno));

    const size_t limit = name_max(dir_fd_);
    const std::string pattern = temporary_name(final_name_, limit, std::string(kRandomLength, 'X'));
    remove_stale_partial_files(dir_fd_, pattern.substr(0, pattern.size() - kRandomLength), kRandomLength);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string name = temporary_name(final_name_, limit, random_letters(kRandomLength));
        const SignalsHeld held;
        // Private until complete; the mode it ends with is set below.
        fd_ = ::openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // Held until the descriptor closes: the next run sees the file is in use.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            register_partial_file(dir_fd_, name);
            temp_name_ = name;
            temp_path_ = (dir / name).string();
        } else if (errno != EEXIST || attempt >= 100) {
            const std::string why = std::strerror(errno);
            fail("cannot create OUTPUT '" + target_ + "': " + why);
        }
    }

    if (where.kind == OutputTarget::Kind::regular) {
        // The old file's owner and group where this user may set them (root
        // may; others keep their own), then its mode, which chown may clear.
        if (::fchown(fd_, where.owner, where.group) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), where.group);
        ::fchmod(fd_, where.mode);
    } else {
        ::fchmod(fd_, new_file_mode());
    }
}

AtomicSoundWriter::~AtomicSoundWriter() {
    if (!committed_) discard();
}

void AtomicSoundWriter::write(const int16_t* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_short(file_, interleaved, frames), frames);
}

void AtomicSoundWriter::write(const double* interleaved, int64_t frames) {
    errno = 0;
    check_written(sf_writef_double(file_, interleaved, frames), frames);
}

void AtomicSoundWriter::check_written(int64_t written, int64_t frames) {
    if (written != frames) {
        fail("cannot write OUTPUT '" + target_ + "': " + write_failure_reason(format_, errno, sf_strerror(file_)));
    }
    frames_written_ += written;
}

void AtomicSoundWriter::commit() {
    // Some encoders (FLAC) write their header with the first samples; an empty
    // file would otherwise be left without one, unreadable.
    if (frames_written_ == 0) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    errno = 0;
    const int err = sf_close(file_);
    const int saved_errno = errno;
    file_ = nullptr;
    if (err != 0) {
        fail("cannot write OUTPUT '" + target_ + "': " +
             write_failure_reason(format_, saved_errno, sf_error_number(err)));
    }
    if (temp_name_.empty()) {
        // A device: written in place, nothing to rename.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot write OUTPUT '" + target_ + "': " + std::strerror(errno));
        committed_ = true;
        return;
    }
    // On disk before it takes the name, so a power cut leaves the old or the new file, whole.
    if (!synced(fd_)) fail("cannot write OUTPUT '" + target_ + "': " + std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot write OUTPUT '" + target_ + "': " + std::strerror(errno));
    if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str()) != 0) {
        fail("cannot write OUTPUT '" + target_ + "': " + std::strerror(errno));
    }
    forget_partial_file();
    committed_ = true;
    // And the new name on disk too.
    const bool dir_synced = synced(dir_fd_);
    const std::string why = std::strerror(errno);
    ::close(dir_fd_);
    dir_fd_ = -1;
    if (!dir_synced) throw file_error("OUTPUT '" + target_ + "' was written but may not be on disk: " + why);
}

void AtomicSoundWriter::fail(const std::string& why) {
    discard();
    throw file_error(why);
}

void AtomicSoundWriter::discard() {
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
        forget_partial_file();
        temp_name_.clear();
    }
    if (dir_fd_ >= 0) {
        ::close(dir_fd_);
        dir_fd_ = -1;
    }
}

}  // namespace vortane
