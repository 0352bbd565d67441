// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A duplex stream straight on PipeWire: a capture and a playback stream in the
// program's format (10240 Hz, S16 stereo; PipeWire's adapters convert to the
// graph's rate) that ask for their latency openly through node.latency, so
// the graph's quantum follows the smallest latency any client asks for and
// is never forced.
//
// Both streams process on PipeWire's data thread (real-time where the system
// grants it). The capture side gathers whole blocks (in the low-latency mode
// the finer blocks of converted streams), runs the block callback on them and
// hands the output to the playback side through a preallocated lock-free
// ring; then it triggers the playback side, which runs only so, right after
// each capture cycle. So the two sides' cycles always come in that order and
// the ring needs only a few frames beyond one cycle.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"
#include "audio/frame_ring.h"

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

    // What the last cycle reported (read on any thread): the graph's rate and
    // quantum, for the status line and the benchmarks.
    uint32_t graph_rate() const { return graph_rate_.load(std::memory_order_relaxed); }
    uint32_t graph_quantum() const { return graph_quantum_.load(std::memory_order_relaxed); }

    // Of the dropouts: playback cycles that found too little output queued,
    // and blocks before which queued output was dropped (for the benchmarks).
    uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }
    uint64_t trims() const { return trims_.load(std::memory_order_relaxed); }

    struct Listeners;  // PipeWire's listener records, kept apart from this header

private:
    friend struct Listeners;
    void on_capture();
    void on_playback();
    void on_state(bool capture, int state, const char* error);
    void on_core_error(uint32_t id, int res, const char* message);
    void note_cycle();
    void note_held();
    void release();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* capture_ = nullptr;
    pw_stream* playback_ = nullptr;
    std::unique_ptr<Listeners> listeners_;

    BlockCallback callback_{};
    StreamHealth* health_ = nullptr;
    unsigned long frames_ = 0;

    // Owned by the data thread while running.
    std::vector<int16_t> block_in_;
    std::vector<int16_t> block_out_;
    size_t gathered_ = 0;
    std::atomic<size_t> gathered_shared_{0};  // gathered_, as the playback side sees it
    std::unique_ptr<FrameRing> ring_;
    bool playing_ = false;        // the first block reached the playback side
    uint64_t last_ticks_ = 0;     // graph time of the last capture cycle
    std::atomic<bool> playing_shared_{false};
    std::atomic<size_t> playback_request_{0};  // frames the playback side takes per cycle

    std::atomic<uint64_t> underflows_{0};
    std::atomic<uint64_t> trims_{0};
    std::atomic<bool> dead_{false};
    std::atomic<int> connected_{0};  // streams that reached paused or streaming
    std::atomic<int> linked_{0};     // bit 1: capture, bit 2: playback
    std::atomic<int64_t> last_cycle_ns_{0};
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
    char reason_[256] = {};                  // written once before dead_ is set
};

}  // namespace vortane
