// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/block_pump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/stream_clock.h"
#include "audio/stream_format.h"

namespace vortane {

namespace {
// Turns input pieces of any size into whole callback blocks and passes the results on through a
// bounded queue. take() fills block_in_, runs each full block through run_block() and pushes the
// output into the queue's ring; the reading side starts the queue with begin() and then collects
// frames with pull(). prepare() must come first, since it creates the ring and sizes the block
// buffers. Losses on either side are added to the shared StreamHealth counters.
constexpr size_t kFrameBytes = sizeof(int16_t) * kStreamChannels;
}  // namespace

int run_block(const BlockCallback& callback, const int16_t* input, int16_t* output, unsigned long frames,
              StreamHealth* health) {
    const int64_t begin = now_ns();
    const int result = callback.process(input, output, frames, callback.context);
    const int64_t took = now_ns() - begin;
    if (health != nullptr) {
        // A separate load and store keep the maximum right only while one thread runs the blocks;
        // two could replace a larger value with a smaller one.
        if (took > health->longest_callback_ns.load(std::memory_order_relaxed))
            health->longest_callback_ns.store(took, std::memory_order_relaxed);
        health->callbacks.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

void StreamFailure::reset() {
    dead_.store(false);
    claimed_.store(false);
    reason_[0] = '\0';
}

void StreamFailure::fail(const char* format, ...) {
    // Only the caller that flips claimed_ writes reason_. dead_ is set once the text is complete,
    // and its release store pairs with the acquire in dead(), so a reader that sees true can read
    // the whole reason.
    if (claimed_.exchange(true)) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason_, sizeof reason_, format, args);
    va_end(args);
    dead_.store(true, std::memory_order_release);
}

void OutputQueue::prepare(size_t capacity_frames, StreamHealth* health) {
    ring_ = std::make_unique<FrameRing>(capacity_frames);
    health_ = health;
    started_ = false;
    silence_ahead_ = 0;
    low_ = clean_low_ = SIZE_MAX;
    read_ = 0;
    underflows_ = 0;
    trims_ = 0;
}

void OutputQueue::count_dropout() {
    if (health_ != nullptr) health_->dropouts.fetch_add(1, std::memory_order_relaxed);
}

void OutputQueue::push(const int16_t* frames, size_t count) {
    if (!ring_->write(frames, count)) count_dropout();
}

void OutputQueue::begin(size_t lead) {
    started_ = true;
    low_ = clean_low_ = SIZE_MAX;
    read_ = 0;
    const size_t now = ring_->readable();
    // With a lead of 256, 300 queued frames lose the oldest 44, while 100 queued frames get 156 of
    // silence ahead of them.
    if (now > lead) {
        ring_->read(nullptr, now - lead);
        silence_ahead_ = 0;
    } else {
        silence_ahead_ = lead - now;
    }
}

void OutputQueue::drop(size_t excess) {
    const size_t silence = std::min(excess, silence_ahead_);
    silence_ahead_ -= silence;
    ring_->read(nullptr, excess - silence);
    trims_.fetch_add(1, std::memory_order_relaxed);
    count_dropout();
}

void OutputQueue::trim(size_t keep) {
    if (!started_) return;
    const size_t now = silence_ahead_ + ring_->readable();
    if (now <= keep) return;
    drop(now - keep);
}

void OutputQueue::drain_standing(size_t window, size_t allowance) {
    if (!started_ || read_ < window) return;
    // Every level since the window began was at least low_, so the queue holds it now.
    if (clean_low_ != SIZE_MAX && low_ > clean_low_ + allowance) drop(low_ - clean_low_);
    clean_low_ = std::min(clean_low_, low_);
    low_ = SIZE_MAX;
    read_ = 0;
}

size_t OutputQueue::pull(int16_t* out, size_t frames, bool pad) {
    size_t done = 0;
    if (started_) {
        done = std::min(frames, silence_ahead_);
        std::memset(out, 0, done * kFrameBytes);
        silence_ahead_ -= done;
        done += ring_->read(out + done * kStreamChannels, frames - done);
        read_ += done;
        low_ = std::min(low_, silence_ahead_ + ring_->readable());
    }
    // For a request of 128 with 100 silent frames ahead and 20 in the ring, done is 120; pad
    // zeroes the last 8 and counts one underflow. Before begin() a padded pull is all silence and
    // counts nothing.
    if (!pad || done == frames) return done;
    std::memset(out + done * kStreamChannels, 0, (frames - done) * kFrameBytes);
    if (started_) {
        underflows_.fetch_add(1, std::memory_order_relaxed);
        count_dropout();
    }
    return frames;
}

void BlockPump::prepare(unsigned long block, size_t queue_frames, const BlockCallback& callback,
                        StreamHealth* health) {
    callback_ = callback;
    health_ = health;
    block_ = block;
    block_in_.assign(block * kStreamChannels, 0);
    block_out_.assign(block * kStreamChannels, 0);
    gathered_ = 0;
    gathered_shared_ = 0;
    blocks_run_ = false;
    queue.prepare(queue_frames, health);
    failure.reset();
    // Starts the stall clock here, so condition() does not measure from an older cycle.
    note_cycle();
}

unsigned BlockPump::take(const int16_t* frames, size_t count) {
    unsigned blocks = 0;
    while (count > 0) {
        // With blocks of 256 and 200 already gathered, 400 new frames split into 56 and 256, each
        // completing a block, and 88 that wait for the next call.
        const size_t part = std::min(count, block_ - gathered_);
        std::memcpy(&block_in_[gathered_ * kStreamChannels], frames, part * kFrameBytes);
        frames += part * kStreamChannels;
        count -= part;
        gathered_ += part;
        if (gathered_ < block_) break;
        gathered_ = 0;
        run_block(callback_, block_in_.data(), block_out_.data(), block_, health_);
        queue.push(block_out_.data(), block_);
        ++blocks;
    }
    gathered_shared_.store(gathered_, std::memory_order_relaxed);
    if (blocks > 0) blocks_run_.store(true, std::memory_order_relaxed);
    return blocks;
}

void BlockPump::note_cycle() { last_cycle_ns_.store(now_ns(), std::memory_order_relaxed); }

void BlockPump::count_lost(uint64_t blocks) {
    if (health_ != nullptr && blocks > 0) health_->dropouts.fetch_add(blocks, std::memory_order_relaxed);
}

StreamCondition BlockPump::condition(double stall_seconds, const char* stall_text, std::string& reason) const {
    // Checked before the cycle age, so a failed stream that has also gone quiet reports its reason
    // and not a stall.
    if (failure.dead()) {
        reason = failure.reason();
        return StreamCondition::dead;
    }
    const double quiet = static_cast<double>(now_ns() - last_cycle_ns_.load(std::memory_order_relaxed)) * 1e-9;
    if (quiet >= stall_seconds) {
        char text[128];
        std::snprintf(text, sizeof text, stall_text, quiet);
        reason = text;
        return StreamCondition::stalled;
    }
    reason.clear();
    return StreamCondition::running;
}

}  // namespace vortane
