// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sound_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/sample_rate_limits.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

// Why the file cannot be opened for reading at all, or empty if it can.
std::string open_failure(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "it is a directory";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::strerror(errno);
    std::fclose(f);
    return {};
}

// Bytes per sample of the uncompressed encodings, 0 for the others.
int64_t sample_bytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// A descriptor that cannot seek: a pipe, a socket, a terminal.
bool is_stream(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return true;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
}

// Recorders that stream write a size this large, or larger, for "unknown".
constexpr uint32_t kUnknownChunkSize = 0x7FFF0000u;

}  // namespace

SoundReader::SoundReader(const std::string& path) {
    const bool from_stdin = path == "-";
    name_ = from_stdin ? "standard input" : "INPUT '" + path + "'";
    if (from_stdin) {
        if (::isatty(STDIN_FILENO) == 1) {
            throw usage_error("INPUT '-' reads sound from standard input, which is a terminal: pipe or redirect it");
        }
        streamed_ = is_stream(STDIN_FILENO);
        // Standard input is not ours to close.
        file_ = sf_open_fd(STDIN_FILENO, SFM_READ, &info_, SF_FALSE);
    } else {
        if (const std::string why = open_failure(path); !why.empty()) {
            throw file_error("cannot read " + name_ + ": " + why);
        }
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
    }
    if (file_ == nullptr) {
        std::string why = "cannot read " + name_ + ": not a sound file libsndfile knows (" + sf_strerror(nullptr) + ")";
        if (streamed_) why += "; FLAC and a few others cannot come through a pipe: redirect the file with < instead";
        throw file_error(why);
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
        sf_close(file_);
        file_ = nullptr;
        throw file_error("cannot read " + name_ + ": no channels or no sample rate");
    }
    if (!sample_rate_taken(info_.samplerate)) {
        sf_close(file_);
        file_ = nullptr;
        throw file_error("cannot read " + name_ + ": its header gives a sample rate of " +
                         std::to_string(info_.samplerate) + " Hz, outside " + std::to_string(kMinSampleRate) +
                         ".." + std::to_string(kMaxSampleRate) + " Hz (a damaged header?)");
    }
    // Float files may hold values beyond -1..1; they are clamped later, not
    // wrapped here.
    sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    // libsndfile's length of an MP3 is an estimate from the file's size and
    // bit rate, a frame or two off either way: only the decoder's end counts.
    const bool estimated = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    // Through a pipe only a sample chunk's size that the writer knew counts
    // (streaming writers put a size for "unknown" there, which header_frames
    // leaves out).
    if (streamed_) {
        promised_frames_ = header_frames();
    } else {
        promised_frames_ = estimated ? 0 : std::max<int64_t>(info_.frames, header_frames());
    }
}

int64_t SoundReader::header_frames() {
    // The sample data's chunk as the header gives it: "data" in WAV, "SSND"
    // (8 bytes of offset and block size, then the samples) in AIFF.
    const int major = info_.format & SF_FORMAT_TYPEMASK;
    const bool aiff = major == SF_FORMAT_AIFF;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && !aiff) return 0;
    const int64_t frame_bytes = sample_bytes(info_.format) * info_.channels;
    if (frame_bytes == 0) return 0;
    SF_CHUNK_INFO wanted{};
    std::strcpy(wanted.id, aiff ? "SSND" : "data");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file_, &wanted);
    SF_CHUNK_INFO chunk{};
    if (it == nullptr || sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR) return 0;
    if (chunk.datalen >= kUnknownChunkSize) return 0;
    const int64_t bytes = static_cast<int64_t>(chunk.datalen) - (aiff ? 8 : 0);
    return std::max<int64_t>(0, bytes / frame_bytes);
}

SoundReader::~SoundReader() {
    if (file_ != nullptr) sf_close(file_);
}

int64_t SoundReader::read(int16_t* interleaved, int64_t frames) {
    if (ended_early_) return 0;
    return checked(sf_readf_short(file_, interleaved, frames));
}

int64_t SoundReader::read(double* interleaved, int64_t frames) {
    if (ended_early_) return 0;
    return checked(sf_readf_double(file_, interleaved, frames));
}

int64_t SoundReader::checked(int64_t got) {
    frames_read_ += got;
    const int err = sf_error(file_);
    if (err == SF_ERR_NO_ERROR) return got;
    const std::string why = library_words(sf_error_number(err));
    // A decoder that fails before the length its header gives has met a file
    // cut short: what came so far is the file, as for PCM files cut short.
    if (frames_read_ < promised_frames_) {
        ended_early_ = true;
        end_reason_ = why;
        return got;
    }
    throw file_error("error reading " + name_ + ": " + why);
}

}  // namespace vortane
