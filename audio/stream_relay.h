// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JACK stream run by a helper process, the stream host, while the samples
// are still processed here. PortAudio's JACK layer cannot let go of a stream
// whose server has died (its stop and close wait for the gone server), and it
// connects to a server only when the library starts. A host process keeps both
// problems out of the window: when the server dies the host is ended, and the
// next Start runs a new host that meets the server as it is then.
//
// The host's audio thread hands each buffer over shared memory to a thread
// here, which runs the block callback and hands the output back within the
// same buffer: no delay is added.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "audio/relay_channel.h"

namespace vortane {

// The work for each buffer, run on the relay's own thread. lost counts the
// buffers the host played as silence since the previous call because this
// side had not answered in time.
struct RelayBlock {
    void (*run)(const int16_t* input, int16_t* output, unsigned long frames, unsigned long flags, uint64_t lost,
                void* context) = nullptr;
    void* context = nullptr;
};

// Where the stream host program is: beside the running program's install
// (bin/../libexec/vortane/), else where this build installs it.
std::string default_stream_host();

// Asks the host program whether the JACK server reachable now has a client of
// that name: false when there is no server, no such client, or no answer.
bool jack_client_present(const std::string& host, const std::string& client);

class StreamRelay {
public:
    StreamRelay() = default;
    ~StreamRelay() { stop(); }
    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;

    // Runs the host program on the two JACK devices, named as PortAudio names
    // them, and waits until the stream runs or fails. On failure returns false
    // with PortAudio's error code (0 when the failure is not the library's)
    // and a message.
    bool start(const std::string& host, const std::string& input, const std::string& output, unsigned long frames,
               RelayBlock block, int& error, std::string& message);

    bool active() const { return pid_ > 0; }
    pid_t host_pid() const { return pid_; }  // -1 when no host runs
    // False once the host's stream has stopped by itself or the host has
    // ended; reason then says why.
    bool alive(std::string& reason);
    // Input plus output latency of the host's stream, in seconds.
    double latency() const;

    // Asks the host to stop and close its stream and waits for it to end (it
    // is killed if it does not within a few seconds). No block runs after.
    void stop();
    // Ends the host at once: for a stream that has died.
    void kill();

private:
    void serve();
    void end_host(int wait_ms);
    void release();

    RelayChannel* channel_ = nullptr;
    pid_t pid_ = -1;
    RelayBlock block_{};
    std::atomic<bool> serving_{false};
    std::thread thread_;
};

}  // namespace vortane
