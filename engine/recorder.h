// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records what is heard (and optionally the input channel heard, as a second
// channel) into a FLAC or WAV file at the stream's rate. The audio thread only
// copies each block into a pre-allocated lock-free queue; a writer thread
// writes the file. A full queue drops the block and counts it as lost, never
// a wait. The file is written under a hidden partial name in the same folder
// and renamed into place only when complete and on disk, so there is never a
// half file under the final name.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/block_queue.h"

namespace vortane {

enum class RecordFormat { flac, wav };

class Recorder {
public:
    static constexpr int32_t kQueueBlocks = 64;  // 6.4 s of whole blocks

    explicit Recorder(int32_t queue_blocks = kQueueBlocks);
    ~Recorder();  // a recording still running is finished
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // User-interface thread: starts a recording that will become final_path.
    // Throws std::runtime_error (with the reason) when the file cannot be made.
    void start(const std::string& final_path, RecordFormat format, bool with_input, int sample_rate);
    // User-interface thread: writes what is queued, closes the file and
    // renames it into place. Returns the final path; throws on failure (the
    // partial file is removed).
    std::string stop();
    bool recording() const { return active_.load(std::memory_order_acquire); }

    // Audio thread: hands one block over. heard is interleaved stereo (the
    // first channel is taken), input the channel heard. Never blocks.
    void offer(const int16_t* heard, const int32_t* input, int32_t frames);

    int64_t frames_written() const { return written_.load(std::memory_order_relaxed); }
    int64_t frames_lost() const { return lost_.load(std::memory_order_relaxed); }

private:
    void write_loop();
    void discard();

    BlockQueue queue_;
    std::atomic<bool> active_{false};
    std::atomic<int32_t> offering_{0};  // audio thread inside offer()
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> lost_{0};
    std::thread writer_;
    void* file_ = nullptr;  // SNDFILE*
    int fd_ = -1;
    bool with_input_ = false;
    bool write_failed_ = false;
    std::string temp_path_;
    std::string final_path_;
};

}  // namespace vortane
