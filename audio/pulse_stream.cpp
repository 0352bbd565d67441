// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <pulse/pulseaudio.h>

#include "audio/stream_clock.h"
#include "audio/stream_format.h"

namespace vortane {
namespace {

constexpr size_t kFrameBytes = sizeof(int16_t) * kStreamChannels;
constexpr auto kStartTimeout = std::chrono::seconds(5);
// Frames per fragment (12.5 ms) of input and of the server's output queue,
// and fragments of silence queued ahead of the first block: they bridge the
// wait for each next block. One is enough beside the server's own queue of
// three fragments: a second one put the delay with Low latency near 80 ms on
// PulseAudio, and the gaps under load were about as many with one.
constexpr size_t kFragmentFrames = 128;
constexpr int kPrimeFragments = 1;
// Output standing in the queue through half a second of reads, beyond what
// stood in the first half second, is dropped (OutputQueue::drain_standing):
// after a stall it stood there for good, about 22 ms on PipeWire's pulse
// server.
constexpr size_t kStandingWindowFrames = kStreamRate / 2;

uint32_t bytes(size_t frames) { return static_cast<uint32_t>(frames * kFrameBytes); }

bool stream_good(pa_stream* s) { return s != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(s)); }

}  // namespace

struct PulseStream::Callbacks {
    static void context_state(pa_context* c, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            me->on_failure("the connection to the sound server ended");
        }
        pa_threaded_mainloop_signal(me->loop_, 0);
    }
    static void stream_state(pa_stream* s, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            me->on_failure(s == me->record_ ? "the input stream ended" : "the output stream ended");
        }
        pa_threaded_mainloop_signal(me->loop_, 0);
    }
    static void read(pa_stream*, size_t bytes, void* self) { static_cast<PulseStream*>(self)->on_read(bytes); }
    static void write(pa_stream*, size_t, void* self) { static_cast<PulseStream*>(self)->pump(); }
    static void underflow(pa_stream*, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        me->pump_.count_lost(1);
        me->underflows_.fetch_add(1);
        me->resync_ = true;
    }
};

PulseStream::~PulseStream() { stop(); }

bool PulseStream::start(const DuplexRequest& request, std::string& message) {
    stop();
    // The server hands the input over in small fragments whatever the block
    // size: larger ones arrive in bursts that the output queue cannot bridge.
    fragment_frames_ = kFragmentFrames;
    if (request.health != nullptr) request.health->reset(request.frames);
    pump_.prepare(request.frames, 2 * request.frames + (kPrimeFragments + 2) * fragment_frames_, request.callback,
                  request.health);
    silence_.assign(fragment_frames_ * kStreamChannels, 0);
    scratch_.assign((2 * request.frames + (kPrimeFragments + 2) * fragment_frames_) * kStreamChannels, 0);
    server_queue_frames_ = 0;
    underflows_ = 0;
    latency_s_ = 0.0;
    input_dropped_ = 0;

    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        message = "PulseAudio: cannot create its main loop.\n";
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vortane");
    if (context_ == nullptr) {
        message = "PulseAudio: cannot create a context.\n";
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, Callbacks::context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        message = "PulseAudio: no sound server answers (" + std::string(pa_strerror(pa_context_errno(context_))) +
                  ").\n";
        stop();
        return false;
    }

    // Waits in short steps, so that a server that never answers cannot hold
    // Start beyond the timeout.
    auto wait_until = [&](auto ready) {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        for (;;) {
            pa_threaded_mainloop_lock(loop_);
            const bool done = ready();
            pa_threaded_mainloop_unlock(loop_);
            if (done || pump_.failure.dead() || std::chrono::steady_clock::now() > deadline) return done;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    if (!wait_until([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
        pa_threaded_mainloop_lock(loop_);
        message = "PulseAudio: no sound server answers (" + std::string(pa_strerror(pa_context_errno(context_))) +
                  ").\n";
        pa_threaded_mainloop_unlock(loop_);
        stop();
        return false;
    }

    pa_threaded_mainloop_lock(loop_);
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(kStreamRate), kStreamChannels};
    record_ = pa_stream_new(context_, "Vortane input", &format, nullptr);
    playback_ = pa_stream_new(context_, "Vortane output", &format, nullptr);
    int result = record_ != nullptr && playback_ != nullptr ? 0 : -1;
    if (result == 0) {
        for (pa_stream* s : {record_, playback_}) pa_stream_set_state_callback(s, Callbacks::stream_state, this);
        pa_stream_set_read_callback(record_, Callbacks::read, this);
        pa_stream_set_write_callback(playback_, Callbacks::write, this);
        pa_stream_set_underflow_callback(playback_, Callbacks::underflow, this);

        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
        // Record: the server delivers a fragment at a time and holds at
        // most four blocks. Playback: the server keeps three fragments
        // queued and asks for more a fragment at a time; the rest waits in
        // our own queue, whose length we control.
        pa_buffer_attr in{};
        const size_t block = pump_.block();
        in.maxlength = bytes(4 * block);
        in.fragsize = bytes(fragment_frames_);
        in.tlength = in.prebuf = in.minreq = static_cast<uint32_t>(-1);
        pa_buffer_attr out{};
        out.maxlength = bytes(4 * block);
        out.tlength = bytes(3 * fragment_frames_);
        out.prebuf = static_cast<uint32_t>(-1);
        out.minreq = bytes(fragment_frames_);
        out.fragsize = static_cast<uint32_t>(-1);
        const char* source = request.input.empty() ? nullptr : request.input.c_str();
        const char* sink = request.output.empty() ? nullptr : request.output.c_str();
        result = pa_stream_connect_playback(playback_, sink, &out, flags, nullptr, nullptr);
        if (result == 0) result = pa_stream_connect_record(record_, source, &in, flags);
    }
    pa_threaded_mainloop_unlock(loop_);
    const bool ready = result == 0 && wait_until([&] {
        return pa_stream_get_state(record_) == PA_STREAM_READY && pa_stream_get_state(playback_) == PA_STREAM_READY;
    });
    if (!ready) {
        pa_threaded_mainloop_lock(loop_);
        message = "PulseAudio: cannot open the streams (" + std::string(pa_strerror(pa_context_errno(context_))) +
                  ").\n";
        pa_threaded_mainloop_unlock(loop_);
        stop();
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(playback_)) {
        // The server lets its queue fall by one request before it asks for
        // more, and we fill it up again at once: on average it holds its
        // target length less half a request.
        server_queue_frames_ = (granted->tlength - std::min(granted->tlength, granted->minreq / 2)) / kFrameBytes;
    }
    pa_threaded_mainloop_unlock(loop_);
    pump_.note_cycle();
    return true;
}

// Nothing here waits for the server: disconnecting only queues a request, and
// the main loop's thread is ours, so this ends also when the server hangs.
void PulseStream::stop() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        for (pa_stream** s : {&record_, &playback_}) {
            if (*s == nullptr) continue;
            pa_stream_set_read_callback(*s, nullptr, nullptr);
            pa_stream_set_write_callback(*s, nullptr, nullptr);
            pa_stream_set_underflow_callback(*s, nullptr, nullptr);
            pa_stream_set_state_callback(*s, nullptr, nullptr);
            if (stream_good(*s)) pa_stream_disconnect(*s);
            pa_stream_unref(*s);
            *s = nullptr;
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

StreamCondition PulseStream::condition(std::string& reason) {
    return pump_.condition(kStallSeconds, "The sound server sent no input for %.1f s.", reason);
}

double PulseStream::latency() const { return latency_s_.load(std::memory_order_relaxed); }

double PulseStream::device_rate() const { return kStreamRate; }

void PulseStream::on_failure(const char* what) {
    if (pump_.failure.dead()) return;
    pump_.failure.fail("PulseAudio: %s (%s).", what,
                       context_ != nullptr ? pa_strerror(pa_context_errno(context_)) : "no context");
}

// Main loop's thread: drops input that queued up beyond one block and a
// fragment, then takes what is there, fragment by fragment.
void PulseStream::on_read(size_t) {
    pump_.note_cycle();
    const size_t limit = bytes(pump_.block() + fragment_frames_);
    size_t readable = pa_stream_readable_size(record_);
    while (readable != static_cast<size_t>(-1) && readable > limit) {
        const void* data = nullptr;
        size_t n = 0;
        if (pa_stream_peek(record_, &data, &n) < 0 || n == 0) break;
        pa_stream_drop(record_);
        input_dropped_.fetch_add(n / kFrameBytes, std::memory_order_relaxed);
        pump_.count_lost(1);
        readable -= std::min(readable, n);
    }
    for (;;) {
        const void* data = nullptr;
        size_t n = 0;
        if (pa_stream_peek(record_, &data, &n) < 0 || n == 0) break;
        if (data == nullptr) {
            // A hole in the input: silence in its place.
            for (size_t left = n / kFrameBytes; left > 0;) {
                const size_t part = std::min(left, fragment_frames_);
                take(silence_.data(), part);
                left -= part;
            }
        } else {
            take(static_cast<const int16_t*>(data), n / kFrameBytes);
        }
        pa_stream_drop(record_);
    }
}

void PulseStream::take(const int16_t* frames, size_t count) {
    if (pump_.take(frames, count) == 0) return;
    // The block's first frame waited the block, then plays after what is
    // queued ahead of it here and in the server, which keeps its queue near
    // the length it granted. The server's own latency reports are not used:
    // measured end to end, they came out a third short on PulseAudio and
    // swing between one and two times the delay on PipeWire's pulse server.
    // Nor is what the server has asked for and not yet got: PipeWire's pulse
    // server asks early, and the figure then came out a fifth short there.
    const double now = static_cast<double>(pump_.queue.queued() + server_queue_frames_) / kStreamRate;
    const double before = latency_s_.load(std::memory_order_relaxed);
    // Smoothed: the queue here swings with the phase of blocks against the
    // server's cycles.
    latency_s_.store(before == 0.0 ? now : before + 0.1 * (now - before), std::memory_order_relaxed);
    pump();
}

// Main loop's thread: hands the server as much of the queued output as it
// asks for. The first block goes out behind some silence, which bridges the
// wait for each next block from then on. Output still queued beyond that when
// a new block has come means the input runs ahead of the output (their
// devices' clocks differ, or the output stalled): the oldest is dropped so
// the delay cannot grow.
void PulseStream::pump() {
    OutputQueue& queue = pump_.queue;
    const size_t block = pump_.block();
    if (!queue.started()) {
        if (queue.queued() < block) return;
        queue.begin(queue.queued() + kPrimeFragments * fragment_frames_);
    } else {
        queue.trim((kPrimeFragments + 2) * fragment_frames_ + block);
        queue.drain_standing(kStandingWindowFrames, fragment_frames_ / 2);
    }
    const size_t wanted = pa_stream_writable_size(playback_);
    if (wanted == static_cast<size_t>(-1)) return;
    size_t frames = std::min(wanted / kFrameBytes, scratch_.size() / kStreamChannels);
    frames = queue.pull(scratch_.data(), frames, false);
    if (frames == 0) return;
    // After an underflow the server played silence in place of what was due:
    // what comes next is written where it plays now, not behind that
    // silence, so the delay stays as it was.
    pa_stream_write(playback_, scratch_.data(), bytes(frames), nullptr, 0,
                    resync_ ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
    resync_ = false;
}

}  // namespace vortane
