// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JACK client for tests that plays a known signal into another client's
// input ports and records that client's output ports, on the server's clock.
//
// Its ports are <client>:play_1..N (outputs, what it plays) and
// <client>:record_1..N (inputs, what it records). A take starts playing and
// recording in the same cycle, so the index at which the played signal shows
// up in the recording is the delay of the path in between, in frames.
//
// The process callback only copies between preallocated buffers and
// publishes its progress through atomics: no allocation, lock or I/O.
//
// PortAudio's JACK host API, for reference: it opens one client called
// "PortAudio" (the program's stream host renames it "Vortane") when the
// library is initialised (only then does it list the
// server's clients as devices, one device per client with ports, named after
// the client). Each opened stream registers ports in_0, in_1, ... and out_0,
// out_1, ... (numbers keep counting up over later streams of the same
// initialisation), and Pa_StartStream connects them to the first ports of the
// chosen device: device output port k -> PortAudio:in_k, PortAudio:out_k ->
// device input port k. patch_into() reroutes those connections through the
// probe.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <jack/jack.h>

namespace vortane::test {

class JackProbe {
public:
    // Opens and activates a client on the process's default server (never
    // starting one) with channels ports each way; throws std::runtime_error
    // if the server cannot be reached.
    explicit JackProbe(const std::string& client_name = "vortane_probe", int channels = 2);
    ~JackProbe();

    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    // The name the server gave the client (it may add a suffix).
    std::string name() const;
    int channels() const { return channels_; }
    int sample_rate() const { return static_cast<int>(jack_get_sample_rate(client_)); }
    int period() const { return static_cast<int>(jack_get_buffer_size(client_)); }

    // Full names of the ports of the client whose name starts with
    // client_prefix (for PortAudio: "PortAudio"), with the given flags
    // (JackPortIsInput or JackPortIsOutput), in the server's order.
    std::vector<std::string> ports_of(const std::string& client_prefix, unsigned long flags) const;

    // Puts the probe in the path of the other client's ports: its outputs
    // feed those inputs and those outputs feed its record ports, channel by
    // channel. Any other connection of those ports is removed first (such as
    // PortAudio's to the system ports). Throws if the client has fewer ports
    // than the probe or a connection fails.
    void patch_into(const std::string& client_prefix);

    // Starts a take on the next cycle: plays signal[c] on channel c (silence
    // after its end, and for missing channels) and records record_frames
    // frames of every channel. Throws while an earlier take still runs.
    void play(std::vector<std::vector<float>> signal, size_t record_frames);

    // Waits until frames frames of the take are recorded, at most timeout.
    bool wait_recorded(size_t frames, std::chrono::milliseconds timeout) const;

    // Frames of the take recorded so far.
    size_t recorded() const { return recorded_.load(std::memory_order_acquire); }

    // The first frames (at most recorded()) of channel c of the take.
    std::vector<float> recording(int channel, size_t frames) const;

    // Cycles the probe has seen since it was activated.
    long long cycles() const { return cycles_.load(std::memory_order_relaxed); }

    // True once the server told the probe it is going away (or died).
    bool server_gone() const { return server_gone_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);
    int on_process(jack_nframes_t frames);

    enum State : int { idle, armed, finished };

    jack_client_t* client_ = nullptr;
    int channels_;
    std::vector<jack_port_t*> play_ports_;
    std::vector<jack_port_t*> record_ports_;

    // Owned by the caller while the state is not armed, by the callback while
    // it is; handed over through state_ (release / acquire).
    std::vector<std::vector<float>> signal_;
    std::vector<std::vector<float>> recording_;
    size_t played_ = 0;
    size_t record_frames_ = 0;

    std::atomic<int> state_{idle};
    std::atomic<size_t> recorded_{0};  // written by the callback only; the recording below it is final
    std::atomic<long long> cycles_{0};
    std::atomic<bool> server_gone_{false};
};

}  // namespace vortane::test
