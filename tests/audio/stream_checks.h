// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the tests of the native server streams.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/duplex_stream.h"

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

inline bool wait_for_callbacks(const StreamHealth& health, uint64_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (health.callbacks.load() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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
