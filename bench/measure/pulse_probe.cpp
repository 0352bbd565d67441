// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/measure/pulse_probe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <pulse/pulseaudio.h>

namespace vortane::bench {
namespace {

// 5 ms fragments and 40 ms of playback queued, steady since both streams
// run all the time. Playback never waits to fill up again after the server
// found it empty (no prebuffering): what comes too late is skipped, so a
// late write on a loaded machine costs a gap, not a longer loop.
constexpr uint32_t kFragmentBytes = PulseProbe::kRate / 200 * sizeof(float);
constexpr uint32_t kQueueBytes = 8 * kFragmentBytes;

}  // namespace

// These static functions fit libpulse's C callback signatures, with the probe passed as self.
// libpulse runs them on the main loop's thread with the loop lock held, so on_write, on_read and
// the counters change shared state without locking again.
struct PulseProbe::Callbacks {
    static void signal(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<PulseProbe*>(self)->loop_, 0); }
    static void stream_state(pa_stream* s, void* self) {
        auto* me = static_cast<PulseProbe*>(self);
        const pa_stream_state_t state = pa_stream_get_state(s);
        // The flag is not cleared here, so one lost stream ends both the constructor's wait and a
        // running play_and_record.
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) me->failed_ = true;
        pa_threaded_mainloop_signal(me->loop_, 0);
    }
    static void write(pa_stream*, size_t bytes, void* self) { static_cast<PulseProbe*>(self)->on_write(bytes); }
    static void read(pa_stream*, size_t, void* self) { static_cast<PulseProbe*>(self)->on_read(); }
    static void underflow(pa_stream*, void* self) { ++static_cast<PulseProbe*>(self)->underflows_; }
    static void overflow(pa_stream*, void* self) { ++static_cast<PulseProbe*>(self)->overflows_; }
};

PulseProbe::PulseProbe(const std::string& sink, const std::string& source) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "vortane_probe");
    pa_context_set_state_callback(context_, Callbacks::signal, this);
    // The connection is set up before the loop's thread starts, so no lock is needed yet.
    // NOAUTOSPAWN makes a missing server an error instead of starting one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        throw std::runtime_error("probe: no PulseAudio server");
    }
    pa_threaded_mainloop_lock(loop_);
    // The state is read under the lock before each wait, and the wait releases the lock while it
    // sleeps, so a change between check and wait cannot be missed.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            pa_threaded_mainloop_unlock(loop_);
            throw std::runtime_error("probe: the PulseAudio connection failed");
        }
        pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kRate, 1};
    play_ = pa_stream_new(context_, "probe play", &format, nullptr);
    record_ = pa_stream_new(context_, "probe record", &format, nullptr);
    // Set before connecting, so that no state change passes unseen.
    for (pa_stream* s : {play_, record_}) pa_stream_set_state_callback(s, Callbacks::stream_state, this);
    pa_stream_set_write_callback(play_, Callbacks::write, this);
    pa_stream_set_underflow_callback(play_, Callbacks::underflow, this);
    pa_stream_set_read_callback(record_, Callbacks::read, this);
    pa_stream_set_overflow_callback(record_, Callbacks::overflow, this);
    pa_buffer_attr out{};
    // In these attributes, -1 leaves the value to the server.
    out.maxlength = static_cast<uint32_t>(-1);
    out.tlength = kQueueBytes;
    out.prebuf = 0;
    out.minreq = kFragmentBytes;
    out.fragsize = static_cast<uint32_t>(-1);
    pa_buffer_attr in{};
    in.maxlength = static_cast<uint32_t>(-1);
    in.fragsize = kFragmentBytes;
    in.tlength = in.prebuf = in.minreq = static_cast<uint32_t>(-1);
    // ADJUST_LATENCY asks the server to fit the device's own latency to the sizes above. DONT_MOVE
    // keeps each stream on the named device, so a measurement cannot drift to another one.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const bool connected = pa_stream_connect_playback(play_, sink.c_str(), &out, flags, nullptr, nullptr) == 0 &&
                           pa_stream_connect_record(record_, source.c_str(), &in, flags) == 0;
    while (connected && !failed_ &&
           (pa_stream_get_state(play_) != PA_STREAM_READY || pa_stream_get_state(record_) != PA_STREAM_READY)) {
        pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!connected || failed_) throw std::runtime_error("probe: cannot open its streams on " + sink + " and " + source);
}

// The state, write and read callbacks go first, so that disconnecting does not call back into a
// dying object. The lock must be released before the stop, which waits for the loop's thread and
// would deadlock with it held.
PulseProbe::~PulseProbe() {
    pa_threaded_mainloop_lock(loop_);
    for (pa_stream* s : {play_, record_}) {
        if (s == nullptr) continue;
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_write_callback(s, nullptr, nullptr);
        pa_stream_set_read_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// Blocks while on_write feeds the signal and on_read collects. The signal is read through a
// pointer, not copied, so it must stay unchanged during the call. Capture starts when the first
// frame is handed over, so the result opens with the loop's delay. An empty signal never starts
// the capture and ends in the timeout.
std::vector<float> PulseProbe::play_and_record(const std::vector<float>& signal, size_t frames) {
    pa_threaded_mainloop_lock(loop_);
    recording_.clear();
    // Room for the whole recording now spares on_read a reallocation on the audio thread.
    recording_.reserve(frames);
    wanted_ = frames;
    played_ = 0;
    capturing_ = false;
    signal_ = &signal;
    pa_threaded_mainloop_unlock(loop_);

    // The recording's own length plus ten seconds: 2 * kRate frames give 12 s.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10) +
                       std::chrono::milliseconds(static_cast<int64_t>(1000.0 * frames / kRate));
    for (;;) {
        pa_threaded_mainloop_lock(loop_);
        // Without capturing_, a request for 0 frames would count as done before the signal had
        // started.
        const bool done = capturing_ && recording_.size() >= wanted_;
        const bool failed = failed_;
        if (done || failed) signal_ = nullptr;
        pa_threaded_mainloop_unlock(loop_);
        if (done) break;
        if (failed) throw std::runtime_error("probe: a stream ended");
        if (std::chrono::steady_clock::now() > limit) throw std::runtime_error("probe: the recording did not fill");
        // Sleeps with the lock released, or the callbacks could not run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pa_threaded_mainloop_lock(loop_);
    std::vector<float> result(recording_.begin(), recording_.begin() + static_cast<long>(wanted_));
    pa_threaded_mainloop_unlock(loop_);
    return result;
}

// The count runs on across recordings, as play_and_record does not reset it; compare the values
// before and after a call to judge one.
uint64_t PulseProbe::underflows() const {
    pa_threaded_mainloop_lock(loop_);
    const uint64_t n = underflows_;
    pa_threaded_mainloop_unlock(loop_);
    return n;
}

uint64_t PulseProbe::overflows() const {
    pa_threaded_mainloop_lock(loop_);
    const uint64_t n = overflows_;
    pa_threaded_mainloop_unlock(loop_);
    return n;
}

// Silence, or the next part of the signal; the recording starts as the
// signal's first frame goes out.
void PulseProbe::on_write(size_t bytes) {
    const size_t frames = bytes / sizeof(float);
    // The full request is answered even when the signal runs out. With 100 samples left and 300
    // frames asked for, the last 200 stay zero.
    out_.assign(frames, 0.0f);
    if (signal_ != nullptr && played_ < signal_->size()) {
        if (played_ == 0) capturing_ = true;
        const size_t part = std::min(frames, signal_->size() - played_);
        std::copy_n(signal_->begin() + static_cast<long>(played_), part, out_.begin());
        played_ += part;
    }
    // With no free callback given, libpulse copies the data, so out_ can be reused at the next
    // request.
    pa_stream_write(play_, out_.data(), frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseProbe::on_read() {
    // One callback may find several fragments waiting, so it reads until the buffer is empty.
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(record_, &data, &bytes) < 0 || bytes == 0) return;
        const size_t frames = bytes / sizeof(float);
        // Audio before the capture or beyond wanted_ is still taken from the stream, but not kept.
        if (capturing_ && recording_.size() < wanted_) {
            const size_t part = std::min(frames, wanted_ - recording_.size());
            if (data == nullptr) {
                recording_.insert(recording_.end(), part, 0.0f);  // a hole: silence in its place
            } else {
                const auto* samples = static_cast<const float*>(data);
                recording_.insert(recording_.end(), samples, samples + part);
            }
        }
        // A hole must be dropped like data, while an empty buffer must not, hence the return
        // above.
        pa_stream_drop(record_);
    }
}

}  // namespace vortane::bench
