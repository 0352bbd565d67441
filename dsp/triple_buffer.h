// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lock-free single-producer / single-consumer hand-over of whole values.
//
// Three slots: the producer fills its own slot, then swaps it with the shared
// middle slot; the consumer swaps its own slot with the middle one whenever a
// fresh value is waiting. Neither side ever waits for the other, and the
// consumer only ever sees complete values: a slot is never written while the
// consumer holds it.
#include <array>
#include <atomic>
#include <cstdint>

namespace vortane {

template <typename T>
class TripleBuffer {
public:
    TripleBuffer() = default;

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Producer side: the slot to fill next. Only the producer touches it.
    T& back() { return slots_[back_]; }

    // Producer side: makes back() the newest value and hands the producer a
    // free slot in return.
    void publish() {
        const std::uint8_t old = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
        back_ = old & kIndexMask;
    }

    // Consumer side: takes the newest published value if there is one.
    // Returns true when front() changed.
    bool fetch() {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
        const std::uint8_t old = middle_.exchange(front_, std::memory_order_acq_rel);
        front_ = old & kIndexMask;
        return true;
    }

    // Consumer side: the value taken by the last fetch().
    const T& front() const { return slots_[front_]; }

private:
    static constexpr std::uint8_t kIndexMask = 0x3;
    static constexpr std::uint8_t kFresh = 0x4;

    std::array<T, 3> slots_{};
    std::uint8_t back_ = 0;             // producer-owned
    alignas(64) std::atomic<std::uint8_t> middle_{1};
    alignas(64) std::uint8_t front_ = 2; // consumer-owned
};

}  // namespace vortane
