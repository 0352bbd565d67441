// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock-free single-producer / single-consumer queue of audio blocks, all
// slots allocated up front: the audio thread pushes (and never waits: a full
// queue refuses the block), a writer thread pops.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/processing_state.h"

namespace vortane {

struct RecordBlock {
    int32_t frames = 0;
    int16_t heard[kBlockLength] = {};  // what is played
    int16_t input[kBlockLength] = {};  // the input channel heard, as it came
};

class BlockQueue {
public:
    explicit BlockQueue(int32_t capacity) : slots_(static_cast<size_t>(capacity) + 1) {}

    // Producer: the slot to fill, or null when the queue is full.
    RecordBlock* claim() {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t next = (head + 1) % slots_.size();
        if (next == tail_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[head];
    }
    // Producer: publishes the slot claim() gave.
    void publish() { head_.store((head_.load(std::memory_order_relaxed) + 1) % slots_.size(), std::memory_order_release); }

    // Consumer: the oldest block, or null when empty; release() frees it.
    const RecordBlock* front() const {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[tail];
    }
    void release() { tail_.store((tail_.load(std::memory_order_relaxed) + 1) % slots_.size(), std::memory_order_release); }

    // Only while neither side runs.
    void clear() {
        head_.store(0);
        tail_.store(0);
    }

private:
    std::vector<RecordBlock> slots_;
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

}  // namespace vortane
