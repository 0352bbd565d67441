// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private, headless PipeWire desktop for tests: a session bus, pipewire,
// wireplumber and pipewire-pulse in a runtime folder of their own, with a
// null sink ("vortane_sink") and a virtual source ("vortane_source") at
// 48 kHz as the default sink and source. No sound card is needed: the null
// sink's timer drives the graph in real time.
//
// The process's XDG_RUNTIME_DIR (and the bus address and state folders) point
// at the private servers while the object lives, so PipeWire, PulseAudio and
// JACK clients of the process (the last through PipeWire's JACK layer) reach
// them; the previous values come back afterwards.
//
// The servers are children that die with the thread that started them
// (PR_SET_PDEATHSIG), so a crashed test leaves nothing behind.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vortane::test {

class PipeWireServer {
public:
    enum class Daemon { bus, pipewire, wireplumber, pulse };

    // Starts everything and waits until the sink and source are the
    // defaults; throws std::runtime_error, with the servers' output, if not.
    PipeWireServer();
    ~PipeWireServer();

    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    static constexpr const char* kSink = "vortane_sink";
    static constexpr const char* kSource = "vortane_source";

    const std::string& runtime_dir() const { return dir_; }

    // Kills a daemon at once (SIGKILL), as a crash would.
    void kill(Daemon which);
    // Stops (SIGSTOP) and continues (SIGCONT) a daemon: a hung server.
    void pause(Daemon which);
    void resume(Daemon which);

    // Runs a command-line client (pactl, pw-cli...) against these servers
    // and returns what it printed; throws if it fails or takes over 10 s.
    std::string run(const std::vector<std::string>& args) const;

    // What the daemons printed so far.
    std::string logs() const;

private:
    pid_t spawn(Daemon which, const std::vector<std::string>& args);
    void wait_for(const std::string& what, bool (*ready)(const PipeWireServer&));
    void shut_down();

    std::string dir_;
    std::vector<std::pair<std::string, std::string>> saved_env_;  // name, value ("\x01" when unset)
    pid_t pids_[4] = {-1, -1, -1, -1};
};

}  // namespace vortane::test
