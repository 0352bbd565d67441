// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the tests of the native server streams.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/duplex_stream.h"
#include "audio/stream_format.h"

namespace vortane::test {

inline int pass_through(const int16_t* input, int16_t* output, unsigned long frames, void*) {
    std::memcpy(output, input, frames * 2 * sizeof(int16_t));
    return 0;
}

inline DuplexRequest pass_through_request(unsigned long frames, StreamHealth* health) {
    DuplexRequest request;
    request.frames = frames;
    request.callback = {pass_through, nullptr};
    request.health = health;
    return request;
}

// A pass-through block callback that, when asked, holds its thread once for
// a while: the stream misses its cycles as a stalled computer would make it.
struct StallOnce {
    std::atomic<int> stall_ms{0};

    static int process(const int16_t* input, int16_t* output, unsigned long frames, void* self) {
        const int ms = static_cast<StallOnce*>(self)->stall_ms.exchange(0);
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return pass_through(input, output, frames, nullptr);
    }
    BlockCallback callback() { return {process, this}; }
};

inline bool wait_for_callbacks(const StreamHealth& health, uint64_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (health.callbacks.load() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Starts stream in the given block size with a callback that stalls once,
// lets it run clean, then holds its thread for stall_ms: the dropouts
// counted before the stall (a clean start: none expected) and after it.
struct StallCounts {
    uint64_t before = 0;
    uint64_t after = 0;
};
inline StallCounts count_around_a_stall(DuplexStream& stream, unsigned long frames, int stall_ms,
                                        std::string& message) {
    StallOnce stall;
    StreamHealth health;
    DuplexRequest request = pass_through_request(frames, &health);
    request.callback = stall.callback();
    StallCounts counts;
    if (!stream.start(request, message)) return counts;
    // A second of clean running, then the stall, then a second more.
    wait_for_callbacks(health, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    counts.before = health.dropouts.load();
    stall.stall_ms = stall_ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms + 1000));
    counts.after = health.dropouts.load();
    stream.stop();
    return counts;
}

// The same, tried up to three times until the clean second counts nothing:
// this machine's own stalls may spoil one start, while a start that always
// counts (a miscount) spoils all three.
inline StallCounts count_around_a_stall_from_a_clean_start(DuplexStream& stream, unsigned long frames,
                                                           int stall_ms, std::string& message) {
    StallCounts counts = count_around_a_stall(stream, frames, stall_ms, message);
    for (int attempt = 1; attempt < 3 && message.empty() && counts.before != 0; ++attempt) {
        counts = count_around_a_stall(stream, frames, stall_ms, message);
    }
    return counts;
}

// A stream that misses cycles counts them; one that starts clean counts
// none (judged on full blocks, where a start has time to settle). `logs`:
// the server's, shown on failure.
inline void expect_stall_counted(DuplexStream& stream, int32_t frames, const std::string& logs) {
    SCOPED_TRACE(frames);
    std::string message;
    const StallCounts counts =
        count_around_a_stall_from_a_clean_start(stream, static_cast<unsigned long>(frames), 300, message);
    ASSERT_TRUE(message.empty()) << message << logs;
    if (frames == kStreamBlock) {
        EXPECT_EQ(counts.before, 0u) << "dropouts counted at a clean start";
    }
    EXPECT_GT(counts.after, counts.before);
    std::printf("[ figures  ] block %d: dropouts %llu before the stall, %llu after\n", frames,
                static_cast<unsigned long long>(counts.before), static_cast<unsigned long long>(counts.after));
}

// Polls condition() as the window does, every 100 ms.
inline bool wait_for_condition(DuplexStream& stream, StreamCondition wanted, std::chrono::milliseconds timeout,
                               std::string& reason) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (stream.condition(reason) == wanted) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// stop() on a thread of its own, so that a hanging one fails the test
// instead of hanging it (the thread is then left behind on purpose).
inline bool stops_within(DuplexStream& stream, std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([&stream, done] {
        stream.stop();
        done->store(true);
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done->load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Points the process at an empty runtime folder, where no sound server lives.
class NoServerEnvironment {
public:
    NoServerEnvironment() {
        char pattern[] = "/tmp/vortane-noserver-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_SERVER", "PIPEWIRE_REMOTE"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
            unsetenv(name);
        }
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    ~NoServerEnvironment() {
        for (const auto& s : saved_) {
            if (s.set) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    struct Saved {
        std::string name, value;
        bool set;
    };
    std::string dir_;
    std::vector<Saved> saved_;
};

}  // namespace vortane::test
