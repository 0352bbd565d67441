// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running full-duplex stream on some sound system (PortAudio's ALSA rows,
// a JACK server, PipeWire, a PulseAudio server). Whatever the device's own
// rate and period, the block callback sees the program's one format: 10240 Hz,
// two interleaved 16-bit channels in and out, `frames` frames per call. Where
// the device runs at another rate the stream converts in both directions.
#include <atomic>
#include <cstdint>
#include <string>

namespace vortane {

// The work the stream does on its audio thread, once per block of interleaved
// stereo frames in and out. Returns 0 to continue.
struct BlockCallback {
    int (*process)(const int16_t* input, int16_t* output, unsigned long frames, void* context) = nullptr;
    void* context = nullptr;
};

// How the running stream fares, counted on the audio thread (atomics only, no
// I/O) and read by the window. Reset at each Start.
struct StreamHealth {
    std::atomic<uint64_t> callbacks{0};
    // Blocks of the program's own audio lost or late: an input overflow or an
    // output underflow of this stream, never another client's trouble.
    std::atomic<uint64_t> dropouts{0};
    // Of those, the blocks that were played as silence because the processing
    // had not answered in time.
    std::atomic<uint64_t> late{0};
    std::atomic<int64_t> longest_callback_ns{0};
    std::atomic<unsigned long> frames_per_buffer{0};  // of the stream last opened

    void reset(unsigned long frames) {
        callbacks = 0;
        dropouts = 0;
        late = 0;
        longest_callback_ns = 0;
        frames_per_buffer = frames;
    }
};

enum class StreamCondition {
    running,  // buffers advance
    stalled,  // no cycle for a while (a hung server): shown in the status line
    dead,     // stopped by itself (device gone, server died or hung too long)
};

struct DuplexRequest {
    std::string input;     // device as its list row names it; empty: the default
    std::string output;
    unsigned long frames;  // per callback: kStreamBlock or kLowLatencyBlock
    BlockCallback callback;
    StreamHealth* health;  // counted by the stream's audio thread
};

class DuplexStream {
public:
    virtual ~DuplexStream() = default;

    // Opens and starts the stream. On failure returns false with a message for
    // the user (one or more sentences ending in a line feed).
    virtual bool start(const DuplexRequest& request, std::string& message) = 0;

    // Stops and releases the stream: no callback runs after it returns. Bounded
    // in time, also when the server is hung or has died.
    virtual void stop() = 0;

    // Polled on the user-interface thread about every 100 ms while running;
    // reason says why when the stream is not running.
    virtual StreamCondition condition(std::string& reason) = 0;

    // The delay the stream adds between the input's and the output's device,
    // in seconds: blocks gathered, the system's own buffers, rate conversion.
    // The filter's own delay is not included.
    virtual double latency() const = 0;

    // The rate the devices run at (10240 where no conversion happens).
    virtual double device_rate() const = 0;
};

}  // namespace vortane
