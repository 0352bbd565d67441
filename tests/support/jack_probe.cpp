// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/jack_probe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vortane::test {
namespace {

// A POSIX extended regular expression matching text literally.
std::string escape_regex(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The cast is needed because isalnum is undefined for negative char values, as in UTF-8
        // names. As an example, a.b+1 becomes a\.b\+1.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> take_names(const char** names) {
    std::vector<std::string> out;
    // JACK returns null, not an empty list, when nothing matches.
    if (names == nullptr) return out;
    for (const char** n = names; *n != nullptr; ++n) out.emplace_back(*n);
    // The names have been copied by now; the array came from JACK and must go back through
    // jack_free.
    jack_free(names);
    return out;
}

}  // namespace

JackProbe::JackProbe(const std::string& client_name, int channels) : channels_(channels) {
    jack_status_t status{};
    client_ = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        throw std::runtime_error("JackProbe: cannot open client " + client_name + " (JACK status " +
                                 std::to_string(static_cast<int>(status)) + "); is the server running?");
    }
    for (int c = 0; c < channels_; ++c) {
        // Port names count from 1 while indexes count from 0: channel 0 has play_1 and record_1.
        // Both vectors grow together, so one index means the same channel in each.
        const std::string n = std::to_string(c + 1);
        play_ports_.push_back(
            jack_port_register(client_, ("play_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        record_ports_.push_back(
            jack_port_register(client_, ("record_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        if (play_ports_.back() == nullptr || record_ports_.back() == nullptr) {
            // The destructor does not run when a constructor throws, so the client is closed here;
            // its ports go with it.
            jack_client_close(client_);
            throw std::runtime_error("JackProbe: cannot register ports");
        }
    }
    // Callbacks are set before activation, when both port vectors are complete. They do not change
    // afterwards, so on_process() reads them without a lock.
    jack_set_process_callback(client_, &JackProbe::process, this);
    jack_on_shutdown(client_, &JackProbe::shutdown, this);
    if (jack_activate(client_) != 0) {
        jack_client_close(client_);
        throw std::runtime_error("JackProbe: cannot activate client");
    }
}

JackProbe::~JackProbe() {
    // Closing deactivates first: no callback runs after this returns. A client
    // whose server died is not closed: the library frees every such client
    // itself at the process's next jack_client_open (the program's Start or
    // listing may have done so already), so the handle may be gone.
    if (!server_gone()) jack_client_close(client_);
}

// Asks JACK for the name, as the server may have altered the requested one if it was already
// taken.
std::string JackProbe::name() const { return jack_get_client_name(client_); }

std::vector<std::string> JackProbe::ports_of(const std::string& client_prefix, unsigned long flags) const {
    // For the prefix foo the pattern is ^foo[^:]*: which matches foo:in_1 and foo-01:in_1, but no
    // client that merely has foo later in its name.
    std::string pattern = "^";
    pattern += escape_regex(client_prefix);
    pattern += "[^:]*:";
    return take_names(jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags));
}

void JackProbe::patch_into(const std::string& client_prefix) {
    const std::vector<std::string> inputs = ports_of(client_prefix, JackPortIsInput);
    const std::vector<std::string> outputs = ports_of(client_prefix, JackPortIsOutput);
    // Checked before any connection is touched, so a client with too few ports leaves the graph as
    // it was.
    if (inputs.size() < static_cast<size_t>(channels_) || outputs.size() < static_cast<size_t>(channels_)) {
        throw std::runtime_error("JackProbe: " + client_prefix + " has " + std::to_string(inputs.size()) +
                                 " input and " + std::to_string(outputs.size()) + " output ports, need " +
                                 std::to_string(channels_) + " each");
    }
    for (int c = 0; c < channels_; ++c) {
        // Old connections of both ports are removed first, so that the input hears only the probe
        // and the output feeds only the probe. Ports are paired with channels in the order JACK
        // lists them.
        for (const std::string& port : {inputs[static_cast<size_t>(c)], outputs[static_cast<size_t>(c)]}) {
            jack_port_t* p = jack_port_by_name(client_, port.c_str());
            const bool is_input = (jack_port_flags(p) & JackPortIsInput) != 0;
            for (const std::string& other : take_names(jack_port_get_all_connections(client_, p))) {
                if (is_input) {
                    // jack_disconnect takes the source first and the destination second, so the
                    // argument order depends on the port's direction.
                    jack_disconnect(client_, other.c_str(), port.c_str());
                } else {
                    jack_disconnect(client_, port.c_str(), other.c_str());
                }
            }
        }
        const int to = jack_connect(client_, jack_port_name(play_ports_[static_cast<size_t>(c)]),
                                    inputs[static_cast<size_t>(c)].c_str());
        const int from = jack_connect(client_, outputs[static_cast<size_t>(c)].c_str(),
                                      jack_port_name(record_ports_[static_cast<size_t>(c)]));
        // EEXIST: already connected, as when the probe is patched into itself.
        if ((to != 0 && to != EEXIST) || (from != 0 && from != EEXIST)) throw std::runtime_error("JackProbe: cannot connect to " + client_prefix);
    }
}

void JackProbe::play(std::vector<std::vector<float>> signal, size_t record_frames) {
    // While a take is armed the callback reads signal_ and writes recording_; replacing them then
    // would free memory it is using.
    if (state_.load(std::memory_order_acquire) == armed) throw std::logic_error("JackProbe: a take is running");
    // Channels without a signal become empty and play silence, and surplus ones are dropped. With
    // two channels, a single signal plays on channel 0 only.
    signal.resize(static_cast<size_t>(channels_));
    signal_ = std::move(signal);
    // The whole recording is allocated here, so the callback only copies into it and never
    // allocates.
    recording_.assign(static_cast<size_t>(channels_), std::vector<float>(record_frames, 0.0f));
    played_ = 0;
    record_frames_ = record_frames;
    recorded_.store(0, std::memory_order_release);
    // This store must come last: its release pairs with the acquire in on_process(), so a callback
    // that sees armed also sees the buffers and counters set above.
    state_.store(armed, std::memory_order_release);
}

bool JackProbe::wait_recorded(size_t frames, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A take records no more than the record_frames given to play(), so waiting for a larger count
    // ends in a time-out.
    while (recorded() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> JackProbe::recording(int channel, size_t frames) const {
    // Asking for more than has been recorded gives a shorter result, not padding; a channel out of
    // range makes at() throw.
    const size_t n = std::min(frames, recorded());
    const std::vector<float>& rec = recording_.at(static_cast<size_t>(channel));
    return std::vector<float>(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(n));
}

int JackProbe::process(jack_nframes_t frames, void* self) { return static_cast<JackProbe*>(self)->on_process(frames); }

void JackProbe::shutdown(void* self) { static_cast<JackProbe*>(self)->server_gone_.store(true, std::memory_order_release); }

int JackProbe::on_process(jack_nframes_t frames) {
    cycles_.fetch_add(1, std::memory_order_relaxed);
    // Read once per cycle, so playing and recording start on the same frame. A delay along the
    // signal's path therefore shows as an offset in the recording.
    const bool taking = state_.load(std::memory_order_acquire) == armed;
    const size_t n = frames;

    for (size_t c = 0; c < play_ports_.size(); ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(play_ports_[c], frames));
        // JACK does not clear output buffers, so silence is written first; it remains when no take
        // runs and after the signal's end.
        std::memset(out, 0, n * sizeof(float));
        if (!taking) continue;
        const std::vector<float>& sig = signal_[c];
        // The test comes before the subtraction because played_ runs on past the signal's end,
        // where the unsigned difference would wrap. With 1000 samples and 256-frame cycles, the
        // fourth cycle copies 1000 - 768 = 232 and leaves 24 frames silent.
        if (played_ < sig.size()) std::copy_n(sig.begin() + static_cast<std::ptrdiff_t>(played_),
                                              std::min(n, sig.size() - played_), out);
    }
    if (!taking) return 0;
    played_ += n;

    const size_t done = recorded_.load(std::memory_order_relaxed);
    // The last cycle is cut to the room left: with 1000 frames wanted and 768 done, a 256-frame
    // cycle stores 232.
    const size_t take = std::min(n, record_frames_ - done);
    for (size_t c = 0; c < record_ports_.size(); ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(record_ports_[c], frames));
        std::copy_n(in, take, recording_[c].begin() + static_cast<std::ptrdiff_t>(done));
    }
    // Released after the copy, so a thread that acquires the new count also sees the samples it
    // covers.
    recorded_.store(done + take, std::memory_order_release);
    // The take ends with the recording, even if some of the signal has not been played. After this
    // store the callback leaves the buffers alone, so play() may replace them. A take of 0 frames
    // finishes in its first cycle.
    if (done + take == record_frames_) state_.store(finished, std::memory_order_release);
    return 0;
}

}  // namespace vortane::test
