// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "soundfile/atomic_sound_file.h"
#include "soundfile/partial_recovery.h"

namespace vortane {

namespace {

// Moves audio from a real-time callback to disk through a queue and one writer thread per
// recording. start opens the file, resets the results and launches the writer; offer copies blocks
// into the queue; write_loop drains it and closes the file itself, either when a stop is requested
// or after a failed write. stop_locked joins that thread before reading the outcome, so the path
// and error need no lock of their own, while failure_ has one because it can be read during a
// recording. The registry lets finish_all reach each live recorder.
constexpr auto kWriterPoll = std::chrono::milliseconds(20);

// Every recorder of the program, for finish_all().
std::mutex& registry_mutex() {
    // Built on first use, so a recorder with static storage can register whatever the
    // initialisation order between source files.
    static std::mutex m;
    return m;
}
std::vector<Recorder*>& registry() {
    static std::vector<Recorder*> recorders;
    return recorders;
}

std::string duration(int64_t frames, int sample_rate) {
    // 6,000,000 frames at 48,000 Hz are 125 s, shown as 2:05. Minutes are not carried into hours,
    // so 3725 s reads 62:05.
    const int64_t seconds = sample_rate > 0 ? frames / sample_rate : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string note_for(const RecoveredRecording& r, int sample_rate) {
    const std::string name = std::filesystem::path(r.path).filename().string();
    if (!r.mended) {
        return "an unfinished recording could not be mended (" + r.why + "): kept as it was, as " + name;
    }
    return "an unfinished recording was kept as " + name + " (" + duration(r.frames, sample_rate) + ")";
}

}  // namespace

Recorder::Recorder(int32_t queue_blocks) : queue_(queue_blocks) {
    const std::lock_guard lock(registry_mutex());
    registry().push_back(this);
}

Recorder::~Recorder() {
    {
        // Leaving the registry first keeps finish_all from reaching a recorder being destroyed; if
        // it is already stopping this one, the lock waits until it is done.
        const std::lock_guard lock(registry_mutex());
        registry().erase(std::find(registry().begin(), registry().end(), this));
    }
    const std::lock_guard lock(mutex_);
    if (open_) {
        try {
            stop_locked();
        } catch (...) {
        }
    }
}

void Recorder::start(const std::string& final_path, RecordFormat format, bool with_input, int sample_rate) {
    const std::lock_guard lock(mutex_);
    if (open_) throw std::runtime_error("already recording");
    std::filesystem::path folder = std::filesystem::path(final_path).parent_path();
    // A bare name such as take.wav has an empty parent path and means the current folder.
    if (folder.empty()) folder = ".";
    for (const RecoveredRecording& r : recover_partial_recordings(folder.string())) {
        if (!r.path.empty()) notes_.push_back(note_for(r, sample_rate));
    }

    const int sf_format = (format == RecordFormat::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    AtomicFileOptions options;
    options.replace = false;
    // Throws SoundFileError, a runtime_error with the reason.
    file_ = std::make_unique<AtomicSoundFile>(final_path, final_path, sf_format, with_input ? 2 : 1, sample_rate,
                                              options);
    with_input_ = with_input;
    sample_rate_ = sample_rate;
    saved_path_.clear();
    error_.clear();
    {
        const std::lock_guard failure_lock(failure_mutex_);
        failure_.clear();
    }
    written_ = 0;
    lost_ = 0;
    queue_.clear();  // no offer runs: not active
    stopping_ = false;
    ended_by_itself_ = false;
    // The writer uses the plain fields set above without a lock, so they must be complete before
    // it starts.
    writer_ = std::thread(&Recorder::write_loop, this);
    open_ = true;
    active_.store(true, std::memory_order_release);
}

void Recorder::offer(const int16_t* heard, const int16_t* input, int32_t input_channel, int32_t frames) {
    offering_.fetch_add(1, std::memory_order_acq_rel);
    // write_loop interleaves into a buffer of 2 * kBlockLength samples, so a longer block must not
    // enter the queue.
    if (active_.load(std::memory_order_acquire) && frames > 0 && frames <= kBlockLength) {
        if (RecordBlock* block = queue_.claim()) {
            block->frames = frames;
            for (int32_t k = 0; k < frames; ++k) {
                block->heard[k] = heard[2 * k];
                block->input[k] = input[2 * k + input_channel];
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
    bool failed = false;
    for (;;) {
        // Read before draining, so that blocks queued ahead of the stop request are seen by this
        // last round. Read afterwards, a block arriving between the drain and the check could be
        // left unwritten.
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
            // After a failure the remaining blocks are still released, unwritten, so the queue
            // empties and the loop can end.
            if (!failed) {
                try {
                    file_->write(data, block->frames);
                    written_.fetch_add(block->frames, std::memory_order_relaxed);
                } catch (const std::exception& e) {
                    // A full disk or a failing device: nothing more goes in,
                    // and what is there is kept at once.
                    failed = true;
                    active_.store(false, std::memory_order_release);
                    const std::lock_guard lock(failure_mutex_);
                    failure_ = e.what();
                }
            }
            queue_.release();
        }
        if (failed || last_round) break;
        std::this_thread::sleep_for(kWriterPoll);
    }
    finish_file(failed);
    // Set only after finish_file, so whoever sees the flag finds the file already closed.
    if (failed) ended_by_itself_.store(true, std::memory_order_release);
}

void Recorder::finish_file(bool failed) {
    try {
        const AtomicSoundFile::Kept kept = file_->keep_written();
        saved_path_ = kept.path;
        std::string trouble = kept.close_error;
        if (!kept.mend.mended) trouble += (trouble.empty() ? "" : "; ") + ("it could not be mended: " + kept.mend.why);
        if (failed || !trouble.empty()) {
            written_.store(kept.mend.frames, std::memory_order_relaxed);
            const std::lock_guard lock(failure_mutex_);
            // A write error recorded earlier is the cause and stays; trouble from closing is used
            // only when there is none.
            if (failure_.empty()) failure_ = trouble;
        }
    } catch (const std::exception& e) {
        error_ = e.what();
    }
    file_.reset();
}

std::string Recorder::failure() const {
    // Separate from mutex_, which is held while stop_locked joins the writer: a writer that needed
    // mutex_ to set failure_ would deadlock.
    const std::lock_guard lock(failure_mutex_);
    return failure_;
}

std::vector<std::string> Recorder::take_notes() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

std::string Recorder::stop() {
    const std::lock_guard lock(mutex_);
    if (!open_) throw std::runtime_error("not recording");
    return stop_locked();
}

// Needs mutex_ held and open_ true, since joining a thread twice throws. After a recording that
// ended by itself, this only collects the outcome.
std::string Recorder::stop_locked() {
    active_.store(false, std::memory_order_release);
    // A block the audio thread is handing over right now still goes in.
    while (offering_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    stopping_.store(true, std::memory_order_release);
    writer_.join();
    // Cleared before the throw below, so start can run again even when nothing was kept.
    open_ = false;
    ended_by_itself_.store(false, std::memory_order_release);
    if (!error_.empty()) throw std::runtime_error(error_);
    return saved_path_;
}

void Recorder::finish_all() {
    const std::lock_guard lock(registry_mutex());
    for (Recorder* r : registry()) {
        const std::lock_guard own(r->mutex_);
        if (!r->open_) continue;
        // One recording that cannot be kept must not stop the rest from being finished.
        try {
            r->stop_locked();
        } catch (...) {
        }
    }
}

}  // namespace vortane
