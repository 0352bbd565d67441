// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Events from the MIDI library's thread (JACK's process thread for JACK
// MIDI) to the side that applies them: one writer, one reader, a fixed ring
// of slots. push() never allocates, locks or waits; when the reader has
// fallen a whole ring behind the new event is dropped and counted.
#include <array>
#include <atomic>
#include <cstdint>

#include "receiver/midi/midi_event.h"

namespace vortane {

class MidiEventQueue {
public:
    static constexpr uint32_t kSlots = 1024;  // a power of two

    // Writer side only.
    bool push(const MidiEvent& event) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == kSlots) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[head & (kSlots - 1)] = event;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Reader side only.
    bool pop(MidiEvent& event) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        event = slots_[tail & (kSlots - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static_assert((kSlots & (kSlots - 1)) == 0);
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    std::array<MidiEvent, kSlots> slots_{};
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace vortane
