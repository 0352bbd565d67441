// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A duplex stream on a PulseAudio server (or PipeWire's pulse server): a
// record and a playback stream in the program's format (10240 Hz, S16
// stereo; the server converts) with buffer sizes set from the block size, so
// the delay stays bounded.
//
// Both streams run on libpulse's threaded main loop. The record side feeds
// the block pump (audio/block_pump.h), which runs the blocks; their output
// waits in the pump's queue, which the playback side empties as the server
// asks. Output that queues up beyond a few fragments (the record side
// running ahead of the playback side), or that stands in the queue through
// half a second of reads beyond what stood at first (left there by a
// stall), is dropped, oldest first,
// and counted; after an underflow the next output is written where the
// server plays, not behind the silence it played. So the delay after
// dropouts is the delay before them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"
#include "audio/block_pump.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vortane {

class PulseStream final : public DuplexStream {
public:
    PulseStream() = default;
    ~PulseStream() override;

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // request.input / request.output name a source / sink; empty means the
    // server's default.
    bool start(const DuplexRequest& request, std::string& message) override;
    void stop() override;
    StreamCondition condition(std::string& reason) override;
    double latency() const override;
    double device_rate() const override;

    static constexpr double kStallSeconds = 1.0;

    // Frames of input dropped because they queued up (for the benchmarks).
    uint64_t input_dropped() const { return input_dropped_.load(std::memory_order_relaxed); }
    uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }

    struct Callbacks;  // libpulse's C callbacks

private:
    friend struct Callbacks;
    void on_read(size_t bytes);
    void on_failure(const char* what);
    void take(const int16_t* frames, size_t count);
    void pump();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* record_ = nullptr;
    pa_stream* playback_ = nullptr;

    BlockPump pump_;
    size_t fragment_frames_ = 0;

    // Owned by the main loop's thread while running.
    std::vector<int16_t> silence_;
    std::vector<int16_t> scratch_;
    size_t server_queue_frames_ = 0;  // the server's output queue on average, from what it granted
    bool resync_ = false;             // an underflow came: the next write goes where the server plays

    std::atomic<double> latency_s_{0.0};
    std::atomic<uint64_t> input_dropped_{0};
    std::atomic<uint64_t> underflows_{0};
};

}  // namespace vortane
