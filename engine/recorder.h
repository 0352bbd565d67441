// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records what is heard (and optionally the input channel heard, as it came
// in, as a second channel) into a FLAC or WAV file at the stream's rate. The
// audio thread only copies each block into a pre-allocated lock-free queue; a
// writer thread writes the file. A full queue drops the block and counts it as
// lost, never a wait. The file is written under a hidden partial name in the
// same folder and named only when complete and on disk, never replacing a
// file.
//
// What was written is never lost: a write that fails (a full disk) ends the
// recording at once and keeps a valid file of everything that reached the
// disk; finish_recordings_on_signal() finishes it when the program is asked
// to end; and the partial file of a killed program is named and mended by the
// next start().
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/block_queue.h"

namespace vortane {

class AtomicSoundFile;

enum class RecordFormat { flac, wav };

class Recorder {
public:
    static constexpr int32_t kQueueBlocks = 64;  // 6.4 s of whole blocks

    explicit Recorder(int32_t queue_blocks = kQueueBlocks);
    ~Recorder();  // a recording still running is finished
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // User-interface thread: starts a recording that will become final_path.
    // First names and mends the recordings killed programs left in its folder
    // (see take_notes). Throws std::runtime_error (with the reason) when the
    // file cannot be made, or a recording is still open.
    void start(const std::string& final_path, RecordFormat format, bool with_input, int sample_rate);
    // Writes what is queued, closes the file and names it; or, after the
    // recording ended by itself, collects it. Returns the file's path; throws
    // when nothing could be kept (the partial file is removed). Any thread.
    std::string stop();
    // Blocks are being taken.
    bool recording() const { return active_.load(std::memory_order_acquire); }
    // A write failed: the recording stopped at once and its file was kept;
    // stop() collects it and failure() says why.
    bool ended_by_itself() const { return ended_by_itself_.load(std::memory_order_acquire); }
    std::string failure() const;
    // One line for each recording of a killed program that start() named,
    // mended or could not mend; cleared by the call.
    std::vector<std::string> take_notes();

    // Audio thread: hands one block over. heard is interleaved stereo (the
    // first channel is taken); input is the block as it came from the
    // stream, interleaved stereo, of which channel input_channel is taken.
    // Never blocks.
    void offer(const int16_t* heard, const int16_t* input, int32_t input_channel, int32_t frames);

    int64_t frames_written() const { return written_.load(std::memory_order_relaxed); }
    int64_t frames_lost() const { return lost_.load(std::memory_order_relaxed); }

    // Finishes every recording of the program, as stop() does; for the
    // signal watcher (finish_recordings_on_signal).
    static void finish_all();

private:
    void write_loop();
    void finish_file(bool failed);
    std::string stop_locked();

    BlockQueue queue_;
    std::atomic<bool> active_{false};
    std::atomic<int32_t> offering_{0};  // audio thread inside offer()
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_by_itself_{false};
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> lost_{0};
    std::thread writer_;

    // User-interface side, under mutex_.
    mutable std::mutex mutex_;
    bool open_ = false;  // started and not yet stopped
    std::vector<std::string> notes_;

    // Writer thread while it runs; read after it is joined.
    std::unique_ptr<AtomicSoundFile> file_;
    bool with_input_ = false;
    int sample_rate_ = 0;
    std::string saved_path_;
    mutable std::mutex failure_mutex_;  // the writer thread sets failure_
    std::string failure_;  // why it ended by itself, or why its end was not clean
    std::string error_;    // why nothing could be kept
};

}  // namespace vortane
