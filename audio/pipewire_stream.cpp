// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pipewire_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include "audio/stream_clock.h"
#include "audio/stream_format.h"

namespace vortane {
namespace {

constexpr size_t kFrameBytes = sizeof(int16_t) * kStreamChannels;
// How long start() waits for both streams to be linked and negotiated.
constexpr int kStartTimeoutSeconds = 5;
// Frames queued for playback beyond two of its cycles and a block before the
// oldest are dropped: room for the jitter of the converters' chunk sizes.
constexpr size_t kQueueMargin = 32;
// Frames queued beyond one playback cycle when playing starts: the
// converters' chunks vary by a few frames from cycle to cycle. Blocks longer
// than that also need what bridges the wait for the next block.
constexpr size_t kStartMargin = 16;
// Span over which the frames held are averaged for the delay shown.
constexpr int64_t kHeldWindowNs = 1'000'000'000;

// pw_init once per process; pw_deinit is never called, as other users of the
// library in the same process may still hold it.
void init_pipewire() {
    static const bool done = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

double seconds_of(const pw_time& t, int64_t ticks) {
    if (t.rate.denom == 0) return 0.0;
    return static_cast<double>(ticks) * t.rate.num / t.rate.denom;
}

}  // namespace

struct PipeWireStream::Listeners {
    spa_hook core{};
    spa_hook capture{};
    spa_hook playback{};
    pw_core_events core_events{};
    pw_stream_events capture_events{};
    pw_stream_events playback_events{};

    static void core_error(void* self, uint32_t id, int, int res, const char* message) {
        static_cast<PipeWireStream*>(self)->on_core_error(id, res, message);
    }
    // The playback side runs when the capture side triggers it, right after
    // each capture cycle, also one that brought no buffer.
    static void capture_process(void* self) {
        auto* stream = static_cast<PipeWireStream*>(self);
        stream->on_capture();
        pw_stream_trigger_process(stream->playback_);
    }
    static void playback_process(void* self) { static_cast<PipeWireStream*>(self)->on_playback(); }
    static void capture_state(void* self, pw_stream_state, pw_stream_state state, const char* error) {
        static_cast<PipeWireStream*>(self)->on_state(true, state, error);
    }
    static void playback_state(void* self, pw_stream_state, pw_stream_state state, const char* error) {
        static_cast<PipeWireStream*>(self)->on_state(false, state, error);
    }

    Listeners() {
        core_events.version = PW_VERSION_CORE_EVENTS;
        core_events.error = core_error;
        capture_events.version = PW_VERSION_STREAM_EVENTS;
        capture_events.process = capture_process;
        capture_events.state_changed = capture_state;
        playback_events.version = PW_VERSION_STREAM_EVENTS;
        playback_events.process = playback_process;
        playback_events.state_changed = playback_state;
    }
};

PipeWireStream::PipeWireStream() { init_pipewire(); }

PipeWireStream::~PipeWireStream() { stop(); }

bool PipeWireStream::start(const DuplexRequest& request, std::string& message) {
    stop();
    // PipeWire converts to the graph's rate and hands over a few frames a
    // cycle: Low latency runs the finer blocks of converted streams.
    const unsigned long block = request.frames == static_cast<unsigned long>(kLowLatencyBlock)
                                    ? static_cast<unsigned long>(kConvertedLowLatencyBlock)
                                    : request.frames;
    if (request.health != nullptr) request.health->reset(request.frames);
    // Room for the block being played out, the next one and the largest
    // quantum PipeWire may ask for at once (8192 frames at 48 kHz).
    pump_.prepare(block, 3 * block + 2048, request.callback, request.health);
    last_ticks_ = 0;
    last_cycle_ticks_ = 0;
    held_ = HeldFrames{};
    connected_ = 0;
    linked_ = 0;
    unlinked_ = 0;
    unlinked_since_ns_ = 0;
    graph_rate_ = 0;
    graph_quantum_ = 0;
    capture_delay_s_ = 0.0;
    playback_delay_s_ = 0.0;
    ring_level_s_ = 0.0;

    listeners_ = std::make_unique<Listeners>();
    loop_ = pw_thread_loop_new("vortane-pipewire", nullptr);
    if (loop_ == nullptr) {
        message = "PipeWire: cannot create its event loop.\n";
        return false;
    }
    // The real-time client configuration: the data thread that runs the
    // block callback gets real-time priority where the system grants it
    // (through RealtimeKit on a desktop), as every audio client's should.
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) != 0) {
        message = "PipeWire: cannot start its event loop.\n";
        release();
        return false;
    }

    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        pw_thread_loop_unlock(loop_);
        message = "PipeWire: no PipeWire server answers (" + std::string(std::strerror(errno)) + ").\n";
        release();
        return false;
    }
    pw_core_add_listener(core_, &listeners_->core, &listeners_->core_events, this);

    // The latency asked for is one block, as a fraction of the stream's own
    // rate; PipeWire converts it to the graph's rate and picks the smallest
    // latency of all its clients as the quantum (rounded down to a power of
    // two, at most 2048 frames). With Low latency that is 512 frames at
    // 48 kHz: input, block and output all happen within one cycle, and a
    // cycle of 10.7 ms rides out the scheduling stalls of a loaded or virtual
    // machine that a 256-frame one did not (about half the gaps, for 5.8 ms
    // more delay). By default the graph stays at its largest quantum.
    char latency[32];
    std::snprintf(latency, sizeof latency, "%lu/%d", request.frames, kStreamRate);
    auto make_props = [&](const char* category, const std::string& target) {
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, category,
                                                 PW_KEY_MEDIA_ROLE, "Communication", PW_KEY_NODE_LATENCY, latency,
                                                 PW_KEY_APP_NAME, "Vortane", nullptr);
        if (!target.empty()) pw_properties_set(props, PW_KEY_TARGET_OBJECT, target.c_str());
        // A stream whose device goes away ends instead of moving elsewhere.
        pw_properties_set(props, PW_KEY_NODE_DONT_RECONNECT, "true");
        return props;
    };
    capture_ = pw_stream_new(core_, "Vortane input", make_props("Capture", request.input));
    playback_ = pw_stream_new(core_, "Vortane output", make_props("Playback", request.output));
    if (capture_ == nullptr || playback_ == nullptr) {
        pw_thread_loop_unlock(loop_);
        message = "PipeWire: cannot create the streams.\n";
        release();
        return false;
    }
    pw_stream_add_listener(capture_, &listeners_->capture, &listeners_->capture_events, this);
    pw_stream_add_listener(playback_, &listeners_->playback, &listeners_->playback_events, this);

    uint8_t pod_buffer[1024];
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16;
    info.rate = kStreamRate;
    info.channels = kStreamChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    int result = 0;
    for (pw_stream* s : {playback_, capture_}) {
        spa_pod_builder b = SPA_POD_BUILDER_INIT(pod_buffer, sizeof pod_buffer);
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        const pw_direction direction = s == capture_ ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT;
        // The playback side runs only when triggered (see capture_process):
        // never twice without new input between.
        const auto stream_flags =
            s == playback_ ? static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_TRIGGER) : flags;
        result = pw_stream_connect(s, direction, PW_ID_ANY, stream_flags, params, 1);
        if (result < 0) break;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartTimeoutSeconds);
    while (result >= 0 && !pump_.failure.dead() && connected_.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        pw_thread_loop_timed_wait(loop_, 1);
    }
    pw_thread_loop_unlock(loop_);

    if (result < 0 || pump_.failure.dead() || connected_.load() < 2) {
        if (result < 0) {
            message = "PipeWire: cannot connect the streams (" + std::string(std::strerror(-result)) + ").\n";
        } else if (pump_.failure.dead()) {
            message = "PipeWire: " + std::string(pump_.failure.reason()) + "\n";
        } else {
            message = "PipeWire: the streams were not linked to a device within " +
                      std::to_string(kStartTimeoutSeconds) + " s (is a session manager running?).\n";
        }
        release();
        return false;
    }
    pump_.note_cycle();
    return true;
}

void PipeWireStream::stop() {
    release();
}

// Everything here is local to the process: destroying a stream only queues
// messages to the server and syncs with our own data thread, so this ends
// also when the server hangs or is gone.
void PipeWireStream::release() {
    if (loop_ != nullptr) {
        pw_thread_loop_lock(loop_);
        if (capture_ != nullptr) pw_stream_destroy(capture_);
        if (playback_ != nullptr) pw_stream_destroy(playback_);
        capture_ = playback_ = nullptr;
        if (core_ != nullptr) pw_core_disconnect(core_);
        core_ = nullptr;
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
    }
    if (context_ != nullptr) pw_context_destroy(context_);
    context_ = nullptr;
    if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
    listeners_.reset();
}

StreamCondition PipeWireStream::condition(std::string& reason) {
    const StreamCondition condition = pump_.condition(kStallSeconds, "PipeWire ran no cycle for %.1f s.", reason);
    if (condition == StreamCondition::dead) return condition;
    const int unlinked = unlinked_.load();
    if (unlinked != 0 && static_cast<double>(now_ns() - unlinked_since_ns_.load()) * 1e-9 >= kUnlinkedSeconds) {
        reason = std::string("PipeWire unlinked the ") +
                 (unlinked == 3 ? "streams" : unlinked == 1 ? "input stream" : "output stream") +
                 " from the devices and nothing linked them again (is the session manager, such as WirePlumber, "
                 "running?)";
        return StreamCondition::dead;
    }
    return condition;
}

// The frames held between the two sides, both converters, the devices' own
// delay as PipeWire reports it, and one graph cycle: what the playback side
// queues in a cycle goes out in the next one.
double PipeWireStream::latency() const {
    const uint32_t rate = graph_rate_.load(std::memory_order_relaxed);
    const double cycle = rate != 0 ? static_cast<double>(graph_quantum_.load(std::memory_order_relaxed)) / rate : 0.0;
    return ring_level_s_.load(std::memory_order_relaxed) + capture_delay_s_.load(std::memory_order_relaxed) +
           playback_delay_s_.load(std::memory_order_relaxed) + cycle;
}

double PipeWireStream::device_rate() const { return kStreamRate; }

void PipeWireStream::on_core_error(uint32_t id, int res, const char* message) {
    if (id != PW_ID_CORE) return;
    pump_.failure.fail("%s (%s).", res == -EPIPE ? "the PipeWire server is gone" : "the PipeWire server reported an error",
                       message != nullptr ? message : std::strerror(-res));
    pw_thread_loop_signal(loop_, false);
}

void PipeWireStream::on_state(bool capture, int state, const char* error) {
    const char* which = capture ? "input" : "output";
    const int bit = capture ? 1 : 2;
    if (state == PW_STREAM_STATE_STREAMING) {
        // Counted once per stream: the first time it runs. A stream is
        // paused, not streaming, until a session manager links it to a
        // device: without one it would wait for ever.
        const int seen = linked_.fetch_or(bit);
        if ((seen & bit) == 0) connected_.fetch_add(1);
        unlinked_.fetch_and(~bit);
    } else if (state == PW_STREAM_STATE_PAUSED) {
        // Paused after streaming: its links are gone (the session manager
        // that made them ended, or the device went). Noted with the time,
        // so that a stream relinked at once does not end.
        if ((linked_.load() & bit) != 0 && (unlinked_.fetch_or(bit) & ~bit) == 0) unlinked_since_ns_.store(now_ns());
    } else if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        pump_.failure.fail("the %s stream %s%s%s.", which, state == PW_STREAM_STATE_ERROR ? "failed" : "was disconnected",
                           error != nullptr ? ": " : "", error != nullptr ? error : "");
    }
    pw_thread_loop_signal(loop_, false);
}

// Data thread, after either side's cycle: the frames held between input and
// output (a block being gathered, output queued) change only at these
// moments. Their average over time is, by Little's law, the delay they add,
// whatever order the two sides' cycles come in; it is published about once
// a second.
void PipeWireStream::note_held() {
    const int64_t now = now_ns();
    HeldFrames& h = held_;
    if (h.since_ns != 0) {
        const int64_t span = now - h.since_ns;
        h.area += static_cast<double>(h.frames) * static_cast<double>(span);
        h.span_ns += span;
    }
    h.since_ns = now;
    h.frames = pump_.queue.queued() + pump_.gathered();
    if (h.span_ns >= kHeldWindowNs) {
        ring_level_s_.store(h.area / static_cast<double>(h.span_ns) / kStreamRate, std::memory_order_relaxed);
        h.area = 0.0;
        h.span_ns = 0;
    }
}

// Data thread: hands the captured frames to the pump, which runs the blocks
// and queues their output for the playback side.
void PipeWireStream::on_capture() {
    pump_.note_cycle();
    pw_time t{};
    const bool timed = pw_stream_get_time_n(capture_, &t, sizeof t) == 0;
    if (timed) {
        if (t.rate.denom != 0) graph_rate_.store(t.rate.denom, std::memory_order_relaxed);
        const uint64_t step = t.ticks - last_ticks_;
        if (last_ticks_ != 0 && step > 0 && step <= 16384) graph_quantum_.store(static_cast<uint32_t>(step), std::memory_order_relaxed);
        // The graph's clock moved on by more than the last cycle: it ran
        // cycles without this stream (it was late, or not woken), whose
        // input and output are lost.
        if (last_ticks_ != 0 && last_cycle_ticks_ != 0 && pump_.running() && step > last_cycle_ticks_ + last_cycle_ticks_ / 2)
            pump_.count_lost((step + last_cycle_ticks_ / 2) / last_cycle_ticks_ - 1);
        last_ticks_ = t.ticks;
        // The converter's samples count at its input rate: the graph's here.
        const double converter = t.rate.denom != 0 ? static_cast<double>(t.buffered) / t.rate.denom : 0.0;
        capture_delay_s_.store(seconds_of(t, t.delay) + converter, std::memory_order_relaxed);
    }
    pw_buffer* b = pw_stream_dequeue_buffer(capture_);
    if (b == nullptr) {
        // A cycle without input once blocks run: its frames are lost.
        if (pump_.running()) pump_.count_lost(1);
        last_cycle_ticks_ = 0;
        return;
    }
    const spa_data& d = b->buffer->datas[0];
    size_t frames = 0;
    if (d.data != nullptr && d.chunk != nullptr) {
        const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        frames = size / kFrameBytes;
        pump_.take(reinterpret_cast<const int16_t*>(static_cast<const uint8_t*>(d.data) + offset), frames);
    }
    // This cycle's length at the graph's rate, from the frames it brought.
    last_cycle_ticks_ = timed && t.rate.denom != 0 ? frames * t.rate.denom / kStreamRate : 0;
    note_held();
    pw_stream_queue_buffer(capture_, b);
}

// Data thread: plays what the capture side queued, and silence before the
// first block and in an underflow. The silence of an underflow delays what
// follows: the queue grows to what the two sides' timing needs.
void PipeWireStream::on_playback() {
    pump_.note_cycle();
    pw_time t{};
    if (pw_stream_get_time_n(playback_, &t, sizeof t) == 0) {
        playback_delay_s_.store(seconds_of(t, t.delay) + static_cast<double>(t.buffered) / kStreamRate,
                                std::memory_order_relaxed);
    }
    pw_buffer* b = pw_stream_dequeue_buffer(playback_);
    if (b == nullptr) {
        // A cycle whose output could not be handed over.
        if (pump_.queue.started()) pump_.count_lost(1);
        return;
    }
    spa_data& d = b->buffer->datas[0];
    if (d.data == nullptr) {
        pw_stream_queue_buffer(playback_, b);
        return;
    }
    size_t frames = d.maxsize / kFrameBytes;
    if (b->requested != 0) {
        frames = std::min<size_t>(frames, b->requested);
    } else if (const uint32_t rate = graph_rate_.load(std::memory_order_relaxed); rate != 0) {
        // No request: one graph cycle's worth at our rate.
        const uint64_t cycle = graph_quantum_.load(std::memory_order_relaxed) * uint64_t{kStreamRate};
        if (cycle != 0) frames = std::min<size_t>(frames, (cycle + rate - 1) / rate);
    }
    auto* out = static_cast<int16_t*>(d.data);

    OutputQueue& queue = pump_.queue;
    const size_t block = pump_.block();
    if (!queue.started()) {
        // Playing starts once a whole cycle is queued and a little more: the
        // two sides' cycles may come in either order, and the converters'
        // chunk sizes vary by a few frames. Blocks longer than that margin
        // also need what bridges to the next block: the frames still
        // missing from it. What came in beyond that would stand in the
        // queue for good: it is dropped before anything is heard; what is
        // short is made up with silence.
        if (queue.queued() >= frames + kStartMargin) {
            const size_t missing = block - std::min<size_t>(block, pump_.gathered());
            queue.begin(frames + std::max(kStartMargin, missing + kStartMargin / 2));
        }
    } else {
        // Output queued beyond what the playback side needs to bridge to
        // the next block (its device ran slow, or it started late) is
        // dropped, oldest first, so the delay cannot grow.
        queue.trim(2 * frames + kQueueMargin + block);
    }
    queue.pull(out, frames, true);
    d.chunk->offset = 0;
    d.chunk->stride = kFrameBytes;
    d.chunk->size = static_cast<uint32_t>(frames * kFrameBytes);
    note_held();
    pw_stream_queue_buffer(playback_, b);
}

}  // namespace vortane
