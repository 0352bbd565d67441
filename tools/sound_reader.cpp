#include "tools/sound_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

}  // namespace

SoundReader::SoundReader(const std::string& path) : path_(path) {
    if (const std::string why = open_failure(path); !why.empty()) {
        throw file_error("cannot read INPUT '" + path + "': " + why);
    }
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        throw file_error("cannot read INPUT '" + path + "': not a sound file libsndfile knows (" +
                         sf_strerror(nullptr) + ")");
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
        sf_close(file_);
        file_ = nullptr;
        throw file_error("cannot read INPUT '" + path + "': no channels or no sample rate");
    }
    // Float files may hold values beyond -1..1; they are clamped later, not
    // wrapped here.
    sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
}

SoundReader::~SoundReader() {
    if (file_ != nullptr) sf_close(file_);
}

int64_t SoundReader::read(int16_t* interleaved, int64_t frames) {
    const sf_count_t got = sf_readf_short(file_, interleaved, frames);
    check_read();
    return got;
}

int64_t SoundReader::read(double* interleaved, int64_t frames) {
    const sf_count_t got = sf_readf_double(file_, interleaved, frames);
    check_read();
    return got;
}

void SoundReader::check_read() {
    if (const int err = sf_error(file_); err != SF_ERR_NO_ERROR) {
        throw file_error("error reading INPUT '" + path_ + "': " + sf_error_number(err));
    }
}

}  // namespace vortane
