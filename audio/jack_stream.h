// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program as a JACK client of its own (libjack, in this process): client
// "Vortane" with ports in_0, in_1, out_0, out_1, connected to the ports of the
// picked rows. A JACK row is a client's set of ports: its output (capture)
// ports for the input list, its input (playback) ports for the output list.
//
// The signal path runs inside the JACK process callback through a rate
// adapter, at whatever rate and period the server runs (exact at 10240 Hz),
// and never waits there. Every call that asks the server something (open,
// activate, connect, deactivate, close, listing) runs on a thread of its own
// with a time limit, so a hung server cannot hold the caller; the server's
// death comes through the shutdown callback, a hung server shows as cycles
// that stop coming.
//
// The client has one owner at any time. The start job opens and activates it;
// at its end it hands the client over with one atomic exchange, which the
// caller giving up races against: whichever comes first decides. Handed
// over, the stream owns it; given up on, the start job closes it itself
// before letting go of what its callbacks use. A server that answers just
// after the caller gave up can so never leave a client running.
//
// Every cycle that comes later than one period after the last, and every
// cycle whose work took longer than a period, counts as a dropout.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"

namespace vortane {

inline constexpr const char* kJackClientName = "Vortane";

struct JackRows {
    bool reached = false;              // a server answered
    bool timed_out = false;            // a server is there but did not answer in time (hung)
    std::vector<std::string> inputs;   // clients with output (capture) ports
    std::vector<std::string> outputs;  // clients with input (playback) ports
};

// The JACK rows of the server reachable now (the process's default server),
// without the program's own client; waits at most timeout for the server.
JackRows list_jack_rows(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

struct JackCore;

class JackStream : public DuplexStream {
public:
    // start() waits this long for the server before it gives up.
    static constexpr std::chrono::milliseconds kStartTimeout{5000};

    explicit JackStream(std::chrono::milliseconds start_timeout = kStartTimeout) : start_timeout_(start_timeout) {}
    ~JackStream() override { stop(); }

    bool start(const DuplexRequest& request, std::string& message) override;
    void stop() override;
    StreamCondition condition(std::string& reason) override;
    double latency() const override;
    double device_rate() const override;

    // No cycle for this long: stalled; for the longer one: dead.
    static constexpr std::chrono::milliseconds kStallAfter{1000};
    static constexpr std::chrono::milliseconds kDeadAfter{4000};

private:
    std::chrono::milliseconds start_timeout_;
    std::shared_ptr<JackCore> core_;
};

}  // namespace vortane
