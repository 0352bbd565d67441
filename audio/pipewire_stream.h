// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A duplex stream straight on PipeWire: a capture and a playback stream in the
// program's format (10240 Hz, S16 stereo; PipeWire's adapters convert to the
// graph's rate) that ask for their latency openly through node.latency, so
// the graph's quantum follows the smallest latency any client asks for and
// is never forced.
//
// Both streams process on PipeWire's data thread (real-time where the system
// grants it). The capture side feeds the block pump (audio/block_pump.h:
// whole blocks, in the low-latency mode the finer blocks of converted
// streams) and then triggers the playback side, which runs only so, right
// after each capture cycle and reads the pump's output queue. So the two
// sides' cycles always come in that order and the queue needs only a few
// frames beyond one cycle (and, with blocks longer than a cycle, what
// bridges to the next block). Graph cycles the capture side did not run in
// (its clock moved on by more than a cycle) count as dropouts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"
#include "audio/block_pump.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace vortane {

class PipeWireStream final : public DuplexStream {
public:
    PipeWireStream();
    ~PipeWireStream() override;

    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // request.input / request.output name a node (target.object); empty
    // means the default source / sink.
    bool start(const DuplexRequest& request, std::string& message) override;
    void stop() override;
    StreamCondition condition(std::string& reason) override;
    double latency() const override;
    double device_rate() const override;

    // Seconds without a process cycle after which the stream counts as stalled.
    static constexpr double kStallSeconds = 1.0;
    // A stream unlinked this long while running ends (see condition()).
    static constexpr double kUnlinkedSeconds = 2.0;

    // What the last cycle reported (read on any thread): the graph's rate and
    // quantum, for the status line and the benchmarks.
    uint32_t graph_rate() const { return graph_rate_.load(std::memory_order_relaxed); }
    uint32_t graph_quantum() const { return graph_quantum_.load(std::memory_order_relaxed); }

    // Of the dropouts: playback cycles that found too little output queued,
    // and blocks before which queued output was dropped (for the benchmarks).
    uint64_t underflows() const { return pump_.queue.underflows(); }
    uint64_t trims() const { return pump_.queue.trims(); }

    struct Listeners;  // PipeWire's listener records, kept apart from this header

private:
    friend struct Listeners;
    void on_capture();
    void on_playback();
    void on_state(bool capture, int state, const char* error);
    void on_core_error(uint32_t id, int res, const char* message);
    void note_held();
    void release();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* capture_ = nullptr;
    pw_stream* playback_ = nullptr;
    std::unique_ptr<Listeners> listeners_;

    BlockPump pump_;
    // Data thread: graph time of the last capture cycle and the length of
    // that cycle at the graph's rate, for cycles missed.
    uint64_t last_ticks_ = 0;
    uint64_t last_cycle_ticks_ = 0;

    std::atomic<int> connected_{0};  // streams that reached streaming
    std::atomic<int> linked_{0};     // bit 1: capture, bit 2: playback
    std::atomic<int> unlinked_{0};   // the same bits: paused again after streaming
    std::atomic<int64_t> unlinked_since_ns_{0};
    std::atomic<uint32_t> graph_rate_{0};
    std::atomic<uint32_t> graph_quantum_{0};
    std::atomic<double> capture_delay_s_{0.0};
    std::atomic<double> playback_delay_s_{0.0};
    // Data thread: the frames held between the two sides, integrated over time.
    struct HeldFrames {
        int64_t since_ns = 0;  // when frames last changed
        size_t frames = 0;
        double area = 0.0;     // frames x ns
        int64_t span_ns = 0;
    };
    HeldFrames held_;
    std::atomic<double> ring_level_s_{0.0};  // the frames held, averaged over time, in seconds
};

}  // namespace vortane
