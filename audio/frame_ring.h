// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-producer, single-consumer ring of interleaved stereo 16-bit frames,
// allocated once before the stream starts. Writer and reader each own one
// index and publish it with release / acquire, so either side may run on an
// audio thread: no allocation, no lock, no wait.
//
// One thread writes (write) and one thread reads (read, also to skip frames);
// two threads that both read or both write race on the index they share. The
// streams reach it only through OutputQueue (audio/block_pump.h), whose reader
// side alone takes frames out.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vortane {

class FrameRing {
public:
    static constexpr size_t kChannels = 2;

    explicit FrameRing(size_t capacity_frames) : samples_((capacity_frames + 1) * kChannels), size_(capacity_frames + 1) {}

    size_t capacity() const { return size_ - 1; }

    // Frames the reader can take now.
    size_t readable() const {
        const size_t w = write_.load(std::memory_order_acquire);
        const size_t r = read_.load(std::memory_order_relaxed);
        return (w + size_ - r) % size_;
    }

    // Frames the writer can add now.
    size_t writable() const {
        const size_t w = write_.load(std::memory_order_relaxed);
        const size_t r = read_.load(std::memory_order_acquire);
        return (r + size_ - w - 1) % size_;
    }

    // Writer: adds all frames or none; false when they do not fit.
    bool write(const int16_t* frames, size_t count) {
        if (count == 0) return true;  // frames may then be null, which memcpy must not see
        if (count > writable()) return false;
        size_t w = write_.load(std::memory_order_relaxed);
        const size_t first = std::min(count, size_ - w);
        std::memcpy(&samples_[w * kChannels], frames, first * kChannels * sizeof(int16_t));
        std::memcpy(&samples_[0], frames + first * kChannels, (count - first) * kChannels * sizeof(int16_t));
        write_.store((w + count) % size_, std::memory_order_release);
        return true;
    }

    // Reader: takes up to count frames into out (out may be null to skip
    // them); returns how many it took.
    size_t read(int16_t* out, size_t count) {
        count = std::min(count, readable());
        size_t r = read_.load(std::memory_order_relaxed);
        if (out != nullptr) {
            const size_t first = std::min(count, size_ - r);
            std::memcpy(out, &samples_[r * kChannels], first * kChannels * sizeof(int16_t));
            std::memcpy(out + first * kChannels, &samples_[0], (count - first) * kChannels * sizeof(int16_t));
        }
        read_.store((r + count) % size_, std::memory_order_release);
        return count;
    }

private:
    std::vector<int16_t> samples_;
    size_t size_;  // one slot more than the capacity, so full and empty differ
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

}  // namespace vortane
