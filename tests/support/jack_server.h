// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private JACK server for tests: jackd with its dummy backend, which needs
// no sound card and runs the graph on its own clock in real time. Each server
// gets a name no other live server of a test has (vortane-test-N, claimed
// with a lock file), so test processes running side by side never share one,
// and the process's JACK_DEFAULT_SERVER names it, so that PortAudio and every
// other JACK client of the process connect to it.
//
// The server runs without real-time scheduling (works as root in CI and as a
// user without privileges) and in synchronous mode, so the graph waits for
// every client in each cycle instead of dropping a late client's output.
//
// jackd is started as a child that dies with the thread that started it
// (PR_SET_PDEATHSIG), so a test process that crashes leaves no server behind.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace vortane::test {

struct JackServerOptions {
    int sample_rate = 10240;
    int period = 128;        // frames per cycle
    int capture_ports = 2;   // system:capture_1..N
    int playback_ports = 2;  // system:playback_1..N
    bool synchronous = true;
    std::chrono::milliseconds start_timeout{10000};
};

class JackServer {
public:
    // Starts the server and waits until a client can connect; throws
    // std::runtime_error, with jackd's own output, if it does not come up.
    explicit JackServer(JackServerOptions options = {});

    // Stops the server (killing it if it does not end) and restores
    // JACK_DEFAULT_SERVER.
    ~JackServer();

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts it again after stop() or kill(), under the same name unless a
    // server that is not ours holds it now; does nothing while it runs.
    void start();

    // The rate the next start() runs the server at (a server started again
    // at another rate, as a user may do while the program runs).
    void set_sample_rate(int rate) { options_.sample_rate = rate; }

    // Ends the server as a user would (SIGTERM), waiting for it to exit; falls
    // back to SIGKILL after a few seconds.
    void stop();

    // Kills the server at once (SIGKILL), as a crash would, and reaps it. Its
    // clients find out through their shutdown callbacks.
    void kill();

    // True until stop() or kill(), or until the server exits by itself.
    bool running();

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }  // -1 while not running
    int sample_rate() const { return options_.sample_rate; }
    int period() const { return options_.period; }

    // What jackd printed so far.
    std::string log() const;

private:
    void take_name(int first_slot);
    bool launch();  // false if another server holds the name
    bool wait_for_exit(std::chrono::milliseconds timeout);
    void remove_leftovers() const;

    JackServerOptions options_;
    std::string name_;
    std::string log_path_;
    std::string previous_default_;
    bool had_previous_default_ = false;
    int slot_ = 0;
    int lock_fd_ = -1;  // holds the name
    pid_t pid_ = -1;
};

}  // namespace vortane::test
