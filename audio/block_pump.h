// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every stream does between its library's calls and the block callback,
// written once:
// - run_block: one run of the block callback, timed, counted in the health;
// - StreamFailure: the dead flag and why, set once from a library's thread;
// - OutputQueue: the bounded queue of finished output between the side that
//   runs the blocks and the side that hands output to the server, with the
//   one policy for starting, trimming and counting what is lost;
// - BlockPump: gathers the frames a server hands over, in pieces of any size,
//   into whole blocks, runs each and queues its output; stamps the cycles
//   for the stall check.
// Nothing here allocates, locks or waits after prepare().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"
#include "audio/frame_ring.h"

namespace vortane {

// Runs callback on one block of frames frames, and counts it in health (may be
// null): the callbacks run and the longest one. Returns what the callback did.
int run_block(const BlockCallback& callback, const int16_t* input, int16_t* output, unsigned long frames,
              StreamHealth* health);

// The condition of a stream that its library reports on threads of its own.
class StreamFailure {
public:
    void reset();
    // The first reason given wins (printf format); later ones are ignored.
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool dead() const { return dead_.load(std::memory_order_acquire); }
    // Valid once dead() is true.
    const char* reason() const { return reason_; }

private:
    std::atomic<bool> claimed_{false};
    std::atomic<bool> dead_{false};
    char reason_[256] = {};
};

// Finished output on its way to the server. One thread writes (push: the
// side that runs the blocks) and one thread reads (begin, trim, pull: the
// side the server asks for output); only the reader ever removes frames, so
// the ring beneath has one reader whatever threads the two sides run on.
class OutputQueue {
public:
    // Not on the audio thread.
    void prepare(size_t capacity_frames, StreamHealth* health);

    // Writer: queues frames; a block that does not fit is lost and counted.
    void push(const int16_t* frames, size_t count);

    // Either side: frames queued now.
    size_t queued() const { return ring_->readable(); }

    // Reader: whether output has begun, and begins it with lead frames ahead
    // of what is read next: queued frames beyond lead are dropped, oldest
    // first; fewer are made up with silence played before them.
    bool started() const { return started_; }
    void begin(size_t lead);

    // Reader: once begun, output queued beyond keep is dropped, oldest first
    // (the input ran ahead of the output), and counted as one dropout.
    void trim(size_t keep);

    // Reader: up to frames frames into out, and how many; pad: the rest is
    // silence, and once begun a short read is an underflow, counted.
    size_t pull(int16_t* out, size_t frames, bool pad);

    // Reader: the least left queued after the reads of each window of
    // window frames. The first window after begin() sets what stands in a
    // clean run (the phase of blocks against reads); more than allowance
    // frames above that in a later window is a delay nothing needs (a stall
    // left it: the input came in a burst after it, the output side had
    // already played silence), which would stand for good. That excess is
    // dropped, oldest first, and counted as one dropout.
    void drain_standing(size_t window, size_t allowance);

    uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }
    uint64_t trims() const { return trims_.load(std::memory_order_relaxed); }

private:
    void count_dropout();
    void drop(size_t frames);  // the oldest, silence first; one dropout

    std::unique_ptr<FrameRing> ring_;
    StreamHealth* health_ = nullptr;
    // Reader's own.
    bool started_ = false;
    size_t silence_ahead_ = 0;  // frames of silence to play before the queued ones
    size_t low_ = SIZE_MAX;     // the least left queued after a read, this window
    size_t read_ = 0;           // frames read this window
    size_t clean_low_ = SIZE_MAX;  // the least left queued in a window since begin()
    std::atomic<uint64_t> underflows_{0};
    std::atomic<uint64_t> trims_{0};
};

class BlockPump {
public:
    // Not on the audio thread: blocks of block frames, output queue of
    // queue_frames, the stream's callback and health (reset here).
    void prepare(unsigned long block, size_t queue_frames, const BlockCallback& callback, StreamHealth* health);

    unsigned long block() const { return block_; }

    // Writer: adds count interleaved stereo frames; runs the callback on each
    // block filled and queues its output. Returns the blocks run.
    unsigned take(const int16_t* frames, size_t count);

    // Frames gathered towards the next block (either side).
    size_t gathered() const { return gathered_shared_.load(std::memory_order_relaxed); }
    // Whether any block has run since prepare().
    bool running() const { return blocks_run_.load(std::memory_order_relaxed); }

    // Any of the stream's threads: a cycle came now; counts blocks lost (a
    // cycle the server ran without this stream, input it never handed over).
    void note_cycle();
    void count_lost(uint64_t blocks);

    // dead once failure says so, stalled when no cycle came for stall_seconds
    // (stall_text: printf format with one %.1f for the seconds), else running.
    StreamCondition condition(double stall_seconds, const char* stall_text, std::string& reason) const;

    OutputQueue queue;
    StreamFailure failure;

private:
    BlockCallback callback_{};
    StreamHealth* health_ = nullptr;
    unsigned long block_ = 0;
    // Writer's own.
    std::vector<int16_t> block_in_;
    std::vector<int16_t> block_out_;
    size_t gathered_ = 0;
    std::atomic<size_t> gathered_shared_{0};
    std::atomic<bool> blocks_run_{false};
    std::atomic<int64_t> last_cycle_ns_{0};
};

}  // namespace vortane
