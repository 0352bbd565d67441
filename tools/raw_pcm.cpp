// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/raw_pcm.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tools/tool_error.h"

namespace vortane {

namespace {

// Zero stands for a form that cannot be read; the constructor rejects it before the frame size is
// used as a divisor.
size_t bytes_of(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// The largest read at once: memory stays bounded whatever the caller asks.
constexpr int64_t kMostFrames = 8192;

}  // namespace

// frame_bytes_ is computed from sample_bytes_, so the class must go on declaring sample_bytes_
// first: members are initialised in order of declaration.
RawPcmReader::RawPcmReader(const std::string& path, int sample_rate, int channels, int subtype)
    : rate_(sample_rate), channels_(channels), subtype_(subtype), sample_bytes_(bytes_of(subtype)),
      frame_bytes_(sample_bytes_ * static_cast<size_t>(channels)) {
    if (sample_bytes_ == 0) throw usage_error("raw samples of this form cannot be read");
    if (path == "-") {
        name_ = "standard input";
        if (::isatty(STDIN_FILENO) == 1) {
            throw usage_error("INPUT '-' reads sound from standard input, which is a terminal: pipe or redirect it");
        }
        // own_fd_ stays false here, so the destructor leaves standard input open.
        fd_ = STDIN_FILENO;
    } else {
        name_ = "INPUT '" + path + "'";
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            throw file_error("cannot read " + name_ + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno)));
        }
        own_fd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        length_known_ = true;
        // Only whole frames count: 1003 bytes at 4 bytes a frame give 250. Standard input
        // redirected from a regular file gets a known length as well.
        frames_ = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(frame_bytes_);
    } else if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed by hand.
        if (own_fd_) ::close(fd_);
        throw file_error("cannot read " + name_ + ": it is a directory");
    }
}

RawPcmReader::~RawPcmReader() {
    if (own_fd_) ::close(fd_);
}

// Expects a request of at least one frame. It returns 0 only once the input has ended without
// another whole frame, and an incomplete frame stays in pending_ for the next call to complete.
int64_t RawPcmReader::gather(int64_t frames) {
    frames = std::min(frames, kMostFrames);
    // One read() per call once a frame is there: what the pipe holds now, not
    // what it will hold when the asked-for count has come.
    while (!ended_ && pending_.size() < frame_bytes_) {
        const size_t had = pending_.size();
        // Bytes left from the last call count towards the request: for 2 frames of 4 bytes with 1
        // byte waiting, 7 are asked for.
        const size_t want = static_cast<size_t>(frames) * frame_bytes_ - had;
        pending_.resize(had + want);
        const ssize_t got = ::read(fd_, pending_.data() + had, want);
        if (got < 0) {
            // Takes back the room made for this read; otherwise pending_ would count bytes that
            // never arrived. A read interrupted by a signal is simply tried again.
            pending_.resize(had);
            if (errno == EINTR) continue;
            throw file_error("error reading " + name_ + ": " + std::strerror(errno));
        }
        pending_.resize(had + static_cast<size_t>(got));
        // The loop ends here even with part of a frame in pending_, and that remainder is what
        // dropped_bytes reports.
        if (got == 0) ended_ = true;
    }
    return std::min<int64_t>(frames, static_cast<int64_t>(pending_.size() / frame_bytes_));
}

// The bytes that remain move to the front, so the next frame starts at index 0 again.
void RawPcmReader::consume(int64_t frames) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frame_bytes_));
}

// Values are put together byte by byte from the lowest up, so the result does not depend on the
// machine's own byte order.
double RawPcmReader::sample_at(size_t index) const {
    const unsigned char* p = pending_.data() + index * sample_bytes_;
    switch (subtype_) {
        case SF_FORMAT_PCM_S8: return static_cast<int8_t>(p[0]) / 128.0;
        // Unsigned bytes have their zero at 128: 0 gives -1.0, 128 gives 0.0 and 255 just under
        // 1.0.
        case SF_FORMAT_PCM_U8: return (static_cast<int>(p[0]) - 128) / 128.0;
        case SF_FORMAT_PCM_16: return static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0;
        case SF_FORMAT_PCM_24: {
            // The three bytes go into the top of the word so that their sign bit becomes the
            // word's; shifting back by 8 then extends the sign. Bytes 00 00 80 become -8388608,
            // which gives -1.0.
            const uint32_t u = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                               static_cast<uint32_t>(p[2]) << 24;
            const int32_t v = static_cast<int32_t>(u);
            return (v >> 8) / 8388608.0;
        }
        case SF_FORMAT_PCM_32: {
            const uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            return static_cast<int32_t>(u) / 2147483648.0;
        }
        case SF_FORMAT_FLOAT: {
            const uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            float f;
            // Copying the bytes reinterprets the bit pattern as a float without breaking the
            // aliasing rules.
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
        default: {  // SF_FORMAT_DOUBLE
            uint64_t u = 0;
            for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
            double d;
            std::memcpy(&d, &u, sizeof d);
            return d;
        }
    }
}

int64_t RawPcmReader::read(int16_t* interleaved, int64_t frames) {
    const int64_t got = gather(frames);
    const size_t samples = static_cast<size_t>(got) * static_cast<size_t>(channels_);
    for (size_t i = 0; i < samples; ++i) {
        // 16-bit input is joined directly, so each value arrives unchanged without a detour
        // through double.
        if (subtype_ == SF_FORMAT_PCM_16) {
            interleaved[i] = static_cast<int16_t>(pending_[2 * i] | pending_[2 * i + 1] << 8);
        } else {
            // As libsndfile gives other forms as shorts: scaled and clipped.
            const double v = std::clamp(sample_at(i) * 32768.0, -32768.0, 32767.0);
            interleaved[i] = static_cast<int16_t>(std::lrint(v));
        }
    }
    consume(got);
    return got;
}

// Unlike the 16-bit version this does not clip, so float input beyond -1..1 reaches the caller at
// its full size.
int64_t RawPcmReader::read(double* interleaved, int64_t frames) {
    const int64_t got = gather(frames);
    const size_t samples = static_cast<size_t>(got) * static_cast<size_t>(channels_);
    for (size_t i = 0; i < samples; ++i) interleaved[i] = sample_at(i);
    consume(got);
    return got;
}

}  // namespace vortane
