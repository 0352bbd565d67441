// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory the window and its stream host process share while a JACK stream
// runs: what to open, how the opening went, and one buffer of samples at a
// time each way. The host's audio thread posts a buffer and waits (bounded)
// for the window's audio thread to answer it, so the relay adds no delay.
// Waiting and waking go through futexes on words of this memory, which work
// across processes; the samples themselves are ordered by those words.
#include <atomic>
#include <cstdint>
#include <ctime>

#include "audio/stream_format.h"

namespace vortane {

inline constexpr uint32_t kRelayMagic = 0x76727931;  // "vry1"
inline constexpr uint32_t kRelayMaxFrames = kStreamBlock;  // the longest buffer a stream uses
inline constexpr int kRelayDescriptor = 3;  // where the host finds the shared memory
// The host's JACK client, as patch bays show it: Vortane:in_0, Vortane:out_0, ...
inline constexpr const char* kJackClientName = "Vortane";

enum RelayPhase : uint32_t {
    kRelayOpening = 0,  // the host is starting the library and the stream
    kRelayRunning = 1,  // the stream runs
    kRelayFailed = 2,   // the stream could not be opened or started: error and message say why
    kRelayDied = 3,     // the stream stopped by itself (server gone, device lost)
    kRelayClosed = 4,   // stopped and closed when asked
};

struct RelayChannel {
    // Written by the window before the host starts.
    uint32_t magic;
    int32_t window_pid;  // the process the host belongs to
    uint32_t frames_per_buffer;
    char input_device[256];
    char output_device[256];

    // The host's progress; futex word.
    std::atomic<uint32_t> phase;
    int32_t error;      // PortAudio's error code when failed
    char message[512];  // the library's text, or the reason the stream stopped
    double input_latency;
    double output_latency;

    // Set by the window to make the host stop, close and exit; futex word.
    std::atomic<uint32_t> quit;

    // One buffer in flight. The host fills input, frames and flags only while
    // done equals posted, then raises posted; the window processes it, fills
    // output and sets done to posted. Both are futex words.
    std::atomic<uint32_t> posted;
    std::atomic<uint32_t> done;
    uint32_t frames;
    uint32_t flags;  // PortAudio's status flags for the buffer
    // Buffers played as silence because the window had not answered in time.
    std::atomic<uint64_t> late;
    int16_t input[kRelayMaxFrames * kStreamChannels];
    int16_t output[kRelayMaxFrames * kStreamChannels];
};

static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Sleeps while word holds expected, at most timeout_ns (no limit when
// negative). Returns early on a wake, a change or a signal.
void relay_wait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeout_ns);
// Wakes every waiter on word, in any process.
void relay_wake(std::atomic<uint32_t>& word);

}  // namespace vortane
