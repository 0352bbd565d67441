// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/jack_stream.h"

#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "audio/bounded_call.h"
#include "audio/rate_adapter.h"
#include "audio/stream_clock.h"
#include "audio/stream_format.h"

namespace vortane {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStopTimeout{2000};
// Largest period the adapters are prepared for, so that a change of the
// server's buffer size is followed on the process thread without allocating.
constexpr unsigned long kMaxPeriod = 8192;

// Full names of the ports of client whose flags include flags, in the
// server's order.
std::vector<std::string> ports_of(jack_client_t* client, const std::string& owner, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (ports == nullptr) return names;
    const std::string prefix = owner + ":";
    for (const char** p = ports; *p != nullptr; ++p) {
        if (std::string(*p).rfind(prefix, 0) == 0) names.emplace_back(*p);
    }
    jack_free(ports);
    return names;
}

}  // namespace

// What the process callback works on. Shared between the stream and any call
// left running on a hung server, so it outlives both.
struct JackCore {
    jack_client_t* client = nullptr;
    jack_port_t* in[RateAdapter::kChannels] = {};
    jack_port_t* out[RateAdapter::kChannels] = {};
    RateAdapter adapters[2];
    std::atomic<int> current{0};  // the adapter the process callback uses
    unsigned long block = 0;
    BlockCallback callback;
    StreamHealth* health = nullptr;

    std::atomic<bool> halted{false};    // set by stop(): no block callback any more
    std::atomic<bool> in_cycle{false};  // the process callback is running
    std::atomic<int64_t> last_cycle_ns{0};
    std::atomic<bool> server_gone{false};
    std::mutex reason_mutex;            // not the process thread's
    std::string gone_reason;
    // Who owns the client once it runs: the start job until it hands it
    // over, then the stream; or the start job to the end, when the caller
    // gave up first.
    enum Owner : int { starting, handed_over, given_up };
    std::atomic<int> owner{starting};
    // Process thread only: the frame time of the last cycle, for gaps.
    jack_nframes_t last_frame_time = 0;
    bool cycled = false;

    static int process(jack_nframes_t frames, void* arg);
    static int rate_changed(jack_nframes_t rate, void* arg);
    static void shutdown(jack_status_t, const char* reason, void* arg);
};

int JackCore::process(jack_nframes_t frames, void* arg) {
    JackCore& core = *static_cast<JackCore*>(arg);
    core.in_cycle.store(true);
    float* out[RateAdapter::kChannels];
    const float* in[RateAdapter::kChannels];
    for (int c = 0; c < RateAdapter::kChannels; ++c) {
        out[c] = static_cast<float*>(jack_port_get_buffer(core.out[c], frames));
        in[c] = static_cast<const float*>(jack_port_get_buffer(core.in[c], frames));
    }
    if (core.halted.load()) {
        for (float* o : out) std::fill(o, o + frames, 0.0f);
    } else {
        const int64_t begin = now_ns();
        core.last_cycle_ns.store(begin, std::memory_order_relaxed);
        RateAdapter& adapter = core.adapters[core.current.load(std::memory_order_acquire)];
        adapter.process(in, out, frames, core.callback, *core.health);
        // Cycles the server ran without this client (its frame time moved
        // on by more than a period), and a cycle whose work outlasted its
        // period: the device's output lacked this client's part.
        const jack_nframes_t frame_time = jack_last_frame_time(core.client);
        uint64_t lost = 0;
        if (core.cycled && frames > 0) {
            const jack_nframes_t step = frame_time - core.last_frame_time;
            if (step > frames + frames / 2) lost += (step + frames / 2) / frames - 1;
        }
        core.last_frame_time = frame_time;
        core.cycled = true;
        const double spent = static_cast<double>(now_ns() - begin) * 1e-9;
        if (spent * adapter.device_rate() > frames) ++lost;
        if (lost > 0) core.health->dropouts.fetch_add(lost, std::memory_order_relaxed);
    }
    core.in_cycle.store(false);
    return 0;
}

// Not on the process thread: a new rate gets a freshly prepared adapter,
// handed to the process callback whole.
int JackCore::rate_changed(jack_nframes_t rate, void* arg) {
    JackCore& core = *static_cast<JackCore*>(arg);
    const int now = core.current.load(std::memory_order_acquire);
    if (core.adapters[now].device_rate() == rate) return 0;
    std::string error;
    const int next = 1 - now;
    const unsigned long period = core.adapters[now].period();
    if (!core.adapters[next].prepare(rate, kMaxPeriod, period, core.block, error)) return 1;
    core.current.store(next, std::memory_order_release);
    return 0;
}

void JackCore::shutdown(jack_status_t, const char* reason, void* arg) {
    JackCore& core = *static_cast<JackCore*>(arg);
    {
        std::lock_guard<std::mutex> lock(core.reason_mutex);
        core.gone_reason = reason != nullptr && *reason != '\0' ? reason : "the JACK server went away";
    }
    core.server_gone.store(true);
}

JackRows list_jack_rows(milliseconds timeout) {
    auto rows = std::make_shared<JackRows>();
    auto mutex = std::make_shared<std::mutex>();
    const std::string name = "vortane-list-" + std::to_string(getpid());
    const bool finished = run_bounded(
        [rows, mutex, name] {
            jack_status_t status{};
            jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
            if (client == nullptr) return;
            JackRows found;
            found.reached = true;
            const std::string own = jack_get_client_name(client);
            const auto add = [&](std::vector<std::string>& list, unsigned long flags) {
                const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
                if (ports == nullptr) return;
                for (const char** p = ports; *p != nullptr; ++p) {
                    const std::string port = *p;
                    const std::string owner = port.substr(0, port.find(':'));
                    if (owner == own || owner == kJackClientName) continue;
                    if (std::find(list.begin(), list.end(), owner) == list.end()) list.push_back(owner);
                }
                jack_free(ports);
            };
            add(found.inputs, JackPortIsOutput);
            add(found.outputs, JackPortIsInput);
            jack_client_close(client);
            std::lock_guard<std::mutex> lock(*mutex);
            *rows = std::move(found);
        },
        timeout);
    if (!finished) {
        JackRows none;
        none.timed_out = true;
        return none;
    }
    std::lock_guard<std::mutex> lock(*mutex);
    return *rows;
}

bool JackStream::start(const DuplexRequest& request, std::string& message) {
    stop();
    auto core = std::make_shared<JackCore>();
    core->block = request.frames;
    core->callback = request.callback;
    core->health = request.health;
    auto outcome = std::make_shared<std::string>();  // empty: started
    auto mutex = std::make_shared<std::mutex>();
    const std::string input = request.input;
    const std::string output = request.output;

    const bool finished = run_bounded(
        [core, outcome, mutex, input, output] {
            // Closes the client on this thread: the caller gave up on it or
            // it failed. No callback runs once the close returns.
            const auto close_here = [&](jack_client_t* client) {
                core->halted.store(true);
                jack_client_close(client);
                core->client = nullptr;
            };
            std::string failure;
            const auto fail = [&](const std::string& text) {
                std::lock_guard<std::mutex> lock(*mutex);
                *outcome = text;
            };
            jack_status_t status{};
            jack_client_t* client = jack_client_open(kJackClientName, JackNoStartServer, &status);
            if (client == nullptr) {
                fail("The JACK device \"" + input + "\" is not there now. Is the JACK server running?\n");
                return;
            }
            core->client = client;
            static const char* const in_names[] = {"in_0", "in_1"};
            static const char* const out_names[] = {"out_0", "out_1"};
            for (int c = 0; c < RateAdapter::kChannels; ++c) {
                core->in[c] = jack_port_register(client, in_names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
                core->out[c] = jack_port_register(client, out_names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                if (core->in[c] == nullptr || core->out[c] == nullptr) failure = "its ports cannot be registered";
            }
            const unsigned rate = jack_get_sample_rate(client);
            const unsigned long period = jack_get_buffer_size(client);
            std::string error;
            if (failure.empty() && !core->adapters[0].prepare(rate, std::max(kMaxPeriod, period), period,
                                                              core->block, error)) {
                failure = error;
            }
            const std::vector<std::string> sources = ports_of(client, input, JackPortIsOutput);
            const std::vector<std::string> sinks = ports_of(client, output, JackPortIsInput);
            if (failure.empty() && sources.empty()) {
                jack_client_close(client);
                fail("The JACK device \"" + input + "\" is not there now. Is the JACK server running?\n");
                return;
            }
            if (failure.empty() && sinks.empty()) {
                jack_client_close(client);
                fail("The JACK device \"" + output + "\" is not there now. Is the JACK server running?\n");
                return;
            }
            if (failure.empty() && core->owner.load() == JackCore::given_up) {
                close_here(client);
                return;
            }
            if (failure.empty()) {
                jack_set_process_callback(client, JackCore::process, core.get());
                jack_set_sample_rate_callback(client, JackCore::rate_changed, core.get());
                jack_on_info_shutdown(client, JackCore::shutdown, core.get());
                core->last_cycle_ns.store(now_ns());
                if (jack_activate(client) != 0) failure = "the server refused to run it";
            }
            // A mono device feeds both inputs (the program listens to the
            // second); outputs go to as many ports as the device has.
            for (int c = 0; failure.empty() && c < RateAdapter::kChannels; ++c) {
                const std::string& from = sources[std::min<size_t>(c, sources.size() - 1)];
                if (jack_connect(client, from.c_str(), jack_port_name(core->in[c])) != 0)
                    failure = "cannot connect " + from;
                if (static_cast<size_t>(c) < sinks.size() &&
                    jack_connect(client, jack_port_name(core->out[c]), sinks[c].c_str()) != 0)
                    failure = "cannot connect " + sinks[c];
            }
            if (!failure.empty()) {
                close_here(client);
                fail("The JACK stream on " + input + " / " + output + " could not be started: " + failure + ".\n");
                return;
            }
            int expected = JackCore::starting;
            if (!core->owner.compare_exchange_strong(expected, JackCore::handed_over)) close_here(client);
        },
        start_timeout_);

    if (!finished) {
        int expected = JackCore::starting;
        if (core->owner.compare_exchange_strong(expected, JackCore::given_up)) {
            // The start job closes the client if it ever gets one. Until
            // then no block callback runs: the caller goes on without it.
            core->halted.store(true);
            for (int i = 0; i < 200 && core->in_cycle.load(); ++i) std::this_thread::sleep_for(milliseconds(1));
            const auto ms = start_timeout_.count();
            message = "The JACK server did not answer within " +
                      (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
                      ". Is it hung?\n";
            return false;
        }
        // The client was handed over just as the time ran out: the stream
        // owns it, as if it had come in time. Its outcome is written before
        // the hand-over.
    }
    std::lock_guard<std::mutex> lock(*mutex);
    if (!outcome->empty()) {
        message = *outcome;
        return false;
    }
    core_ = core;
    return true;
}

void JackStream::stop() {
    if (!core_) return;
    std::shared_ptr<JackCore> core = std::move(core_);
    core_.reset();
    core->halted.store(true);
    // A cycle under way finishes its block (it never waits); a hung server
    // runs none.
    for (int i = 0; i < 200 && core->in_cycle.load(); ++i) std::this_thread::sleep_for(milliseconds(1));
    // A server that runs no cycles will not answer either: the close is left
    // to its thread at once.
    const auto quiet = std::chrono::nanoseconds(now_ns() - core->last_cycle_ns.load(std::memory_order_relaxed));
    run_bounded(
        [core] {
            if (core->client == nullptr) return;
            if (!core->server_gone.load()) jack_deactivate(core->client);
            jack_client_close(core->client);
            core->client = nullptr;
        },
        quiet >= JackStream::kStallAfter ? milliseconds(100) : kStopTimeout);
}

StreamCondition JackStream::condition(std::string& reason) {
    if (!core_) {
        reason = "the stream is not running";
        return StreamCondition::dead;
    }
    if (core_->server_gone.load()) {
        std::lock_guard<std::mutex> lock(core_->reason_mutex);
        reason = "the JACK server went away (" + core_->gone_reason + ")";
        return StreamCondition::dead;
    }
    const auto quiet = std::chrono::nanoseconds(now_ns() - core_->last_cycle_ns.load(std::memory_order_relaxed));
    if (quiet >= kDeadAfter) {
        reason = "the JACK server has run no cycle for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()) + " s";
        return StreamCondition::dead;
    }
    if (quiet >= kStallAfter) {
        reason = "the JACK server runs no cycles";
        return StreamCondition::stalled;
    }
    return StreamCondition::running;
}

double JackStream::latency() const {
    // What the program adds between its ports: the wait for a whole block and
    // the rate converters. The graph's own capture and playback buffers are
    // the server's, the same for every client, and are not counted (they are
    // what PipeWire's JACK layer reports nonsense for).
    if (!core_) return 0.0;
    return core_->adapters[core_->current.load(std::memory_order_acquire)].latency();
}

double JackStream::device_rate() const {
    if (!core_) return 0.0;
    return core_->adapters[core_->current.load(std::memory_order_acquire)].device_rate();
}

}  // namespace vortane
