#include "tools/atomic_sound_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/tool_error.h"

namespace vortane {

namespace {

// The temporary file of the writer in progress, for the signal handler: a
// fixed buffer, since the handler may only call async-signal-safe functions.
char g_partial_path[4096] = {};
volatile std::sig_atomic_t g_partial_set = 0;

void remember_partial(const std::string& path) {
    if (path.size() >= sizeof g_partial_path) return;
    std::memcpy(g_partial_path, path.c_str(), path.size() + 1);
    g_partial_set = 1;
}

void forget_partial() { g_partial_set = 0; }

extern "C" void remove_partial_and_die(int sig) {
    if (g_partial_set) ::unlink(g_partial_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void remove_partial_output_on_signal() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_partial_and_die);
}

AtomicSoundWriter::AtomicSoundWriter(const std::string& target, int format, int channels,
                                     int sample_rate)
    : target_(target) {
    const std::filesystem::path t(target);
    std::filesystem::path dir = t.parent_path();
    if (dir.empty()) dir = ".";
    std::string name(1, '.');  // hidden while partial
    name += t.filename().string();
    name += ".partial-XXXXXX";
    const std::string pattern = (dir / name).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');

    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        throw file_error("cannot create OUTPUT '" + target + "': " + std::strerror(errno));
    }
    temp_path_ = buf.data();
    remember_partial(temp_path_);
    ::fchmod(fd, new_file_mode());  // mkstemp makes it private; give it an ordinary file's mode

    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        // libsndfile may already have closed fd; a leaked descriptor is harmless
        // here, a second close could hit another file.
        const std::string why = sf_strerror(nullptr);
        discard();
        throw file_error("cannot write OUTPUT '" + target + "' at " + std::to_string(sample_rate) +
                         " Hz: " + why);
    }
    // Samples given as doubles beyond full scale are clipped, not wrapped.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AtomicSoundWriter::~AtomicSoundWriter() {
    if (!committed_) discard();
}

void AtomicSoundWriter::write(const int16_t* interleaved, int64_t frames) {
    check_written(sf_writef_short(file_, interleaved, frames), frames);
}

void AtomicSoundWriter::write(const double* interleaved, int64_t frames) {
    check_written(sf_writef_double(file_, interleaved, frames), frames);
}

void AtomicSoundWriter::check_written(int64_t written, int64_t frames) {
    if (written != frames) {
        throw file_error("cannot write OUTPUT '" + target_ + "': " + sf_strerror(file_));
    }
    frames_written_ += written;
}

void AtomicSoundWriter::commit() {
    // Some encoders (FLAC) write their header with the first samples; an empty
    // file would otherwise be left without one, unreadable.
    if (frames_written_ == 0) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err != 0) {
        discard();
        throw file_error("cannot write OUTPUT '" + target_ + "': " + sf_error_number(err));
    }
    if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        discard();
        throw file_error("cannot write OUTPUT '" + target_ + "': " + why);
    }
    forget_partial();
    committed_ = true;
}

void AtomicSoundWriter::discard() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    forget_partial();
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

}  // namespace vortane
