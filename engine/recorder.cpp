// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vortane {

namespace {

constexpr auto kWriterPoll = std::chrono::milliseconds(20);

std::string errno_text() { return std::strerror(errno); }

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Recorder::Recorder(int32_t queue_blocks) : queue_(queue_blocks) {}

Recorder::~Recorder() {
    if (recording()) {
        try {
            stop();
        } catch (...) {
        }
    }
}

void Recorder::start(const std::string& final_path, RecordFormat format, bool with_input, int sample_rate) {
    if (recording()) throw std::runtime_error("already recording");
    const std::filesystem::path target(final_path);
    const std::string folder = target.parent_path().string();
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) throw std::runtime_error("cannot create a file in " + folder + ": " + errno_text());
    temp_path_ = temp;
    final_path_ = final_path;

    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = with_input ? 2 : 1;
    info.format = (format == RecordFormat::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        const std::string why = sf_strerror(nullptr);
        discard();
        throw std::runtime_error("cannot write " + final_path + ": " + why);
    }
    file_ = file;
    with_input_ = with_input;
    write_failed_ = false;
    written_ = 0;
    lost_ = 0;
    queue_.clear();  // no offer runs: not active
    stopping_ = false;
    writer_ = std::thread(&Recorder::write_loop, this);
    active_.store(true, std::memory_order_release);
}

void Recorder::offer(const int16_t* heard, const int32_t* input, int32_t frames) {
    offering_.fetch_add(1, std::memory_order_acq_rel);
    if (active_.load(std::memory_order_acquire) && frames > 0 && frames <= kBlockLength) {
        if (RecordBlock* block = queue_.claim()) {
            block->frames = frames;
            for (int32_t k = 0; k < frames; ++k) {
                block->heard[k] = heard[2 * k];
                block->input[k] = static_cast<int16_t>(input[k]);
            }
            queue_.publish();
        } else {
            lost_.fetch_add(frames, std::memory_order_relaxed);
        }
    }
    offering_.fetch_sub(1, std::memory_order_acq_rel);
}

void Recorder::write_loop() {
    std::vector<int16_t> frames(2 * kBlockLength);
    auto* file = static_cast<SNDFILE*>(file_);
    for (;;) {
        const bool last_round = stopping_.load(std::memory_order_acquire);
        while (const RecordBlock* block = queue_.front()) {
            const int16_t* data = block->heard;
            if (with_input_) {
                for (int32_t k = 0; k < block->frames; ++k) {
                    frames[2 * k] = block->heard[k];
                    frames[2 * k + 1] = block->input[k];
                }
                data = frames.data();
            }
            if (!write_failed_ && sf_writef_short(file, data, block->frames) != block->frames) write_failed_ = true;
            if (!write_failed_) written_.fetch_add(block->frames, std::memory_order_relaxed);
            queue_.release();
        }
        if (last_round) return;
        std::this_thread::sleep_for(kWriterPoll);
    }
}

std::string Recorder::stop() {
    if (!recording()) throw std::runtime_error("not recording");
    active_.store(false, std::memory_order_release);
    // A block the audio thread is handing over right now still goes in.
    while (offering_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    stopping_.store(true, std::memory_order_release);
    writer_.join();

    auto* file = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    const std::string sf_error = sf_strerror(file);
    const bool closed = sf_close(file) == 0;
    if (write_failed_ || !closed || ::fsync(fd_) != 0) {
        discard();
        throw std::runtime_error("writing " + final_path_ + " failed: " + sf_error);
    }
    ::close(fd_);
    fd_ = -1;
    // link() never replaces a file already there: a name taken meanwhile gets a number.
    std::string final_path = final_path_;
    const std::filesystem::path target(final_path_);
    for (int n = 2; ::link(temp_path_.c_str(), final_path.c_str()) != 0; ++n) {
        if (errno != EEXIST || n > 999) {
            const std::string why = errno_text();
            discard();
            throw std::runtime_error("cannot name the recording " + final_path + ": " + why);
        }
        final_path = (target.parent_path() / (target.stem().string() + "-" + std::to_string(n) +
                                              target.extension().string()))
                         .string();
    }
    ::unlink(temp_path_.c_str());
    sync_folder(target.parent_path().string());
    temp_path_.clear();
    return final_path;
}

void Recorder::discard() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
}

}  // namespace vortane
