// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-producer, single-consumer ring of mono samples, allocated once:
// the audio thread writes the input it hears, the user-interface thread
// reads it for the band view's analysis. No allocation, lock or wait on
// either side; what does not fit is dropped and counted, never waited for.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortane {

class SampleRing {
public:
    explicit SampleRing(size_t capacity) : samples_(capacity + 1), size_(capacity + 1) {}

    size_t capacity() const { return size_ - 1; }

    // Writer: adds the samples that fit; the rest are dropped (counted).
    void write(const int32_t* samples, size_t count) {
        const size_t w = write_.load(std::memory_order_relaxed);
        const size_t r = read_.load(std::memory_order_acquire);
        const size_t room = (r + size_ - w - 1) % size_;
        const size_t n = std::min(count, room);
        size_t at = w;
        for (size_t i = 0; i < n; ++i) {
            samples_[at] = static_cast<float>(samples[i]);
            at = at + 1 == size_ ? 0 : at + 1;
        }
        write_.store(at, std::memory_order_release);
        if (n < count) dropped_.fetch_add(count - n, std::memory_order_relaxed);
    }

    // Reader: takes up to count samples into out; returns how many.
    size_t read(float* out, size_t count) {
        const size_t w = write_.load(std::memory_order_acquire);
        size_t r = read_.load(std::memory_order_relaxed);
        const size_t n = std::min(count, (w + size_ - r) % size_);
        for (size_t i = 0; i < n; ++i) {
            out[i] = samples_[r];
            r = r + 1 == size_ ? 0 : r + 1;
        }
        read_.store(r, std::memory_order_release);
        return n;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<float> samples_;
    size_t size_;  // one slot more than the capacity, so full and empty differ
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace vortane
