// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private rigctld for tests: hamlib's network daemon with its dummy radio
// (model 1), listening on a free loopback port. It can be stopped, killed,
// frozen (SIGSTOP) and thawed, and started again on the same port, as a
// radio that goes away and comes back. The test talks to it with a client of
// its own (command), to set up the dummy's dial and to read it back without
// going through the code under test.
//
// rigctld is started as a child that dies with the thread that started it
// (PR_SET_PDEATHSIG), so a test that crashes leaves none behind.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vortane::test {

class RigctldServer {
public:
    // Starts rigctld -m 1 and waits until it answers; throws
    // std::runtime_error with rigctld's output if it does not.
    RigctldServer();
    ~RigctldServer();
    RigctldServer(const RigctldServer&) = delete;
    RigctldServer& operator=(const RigctldServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    void start();   // again, on the same port; does nothing while it runs
    void kill();    // SIGKILL, reaped
    void freeze();  // SIGSTOP: the port still accepts connections, nothing answers
    void thaw();    // SIGCONT

    // One rigctl command ("F 7030000", "M CWR 500", "f"), answered by the
    // dummy: the answer's lines without the final newline. Throws when
    // rigctld does not answer, asked three times.
    std::string command(const std::string& line) const;
    int64_t dial_hz() const;
    // Sets the dial and the mode ("CW", "CWR", "USB", "LSB", "FM") with the mode's passband.
    void tune(int64_t hz, const std::string& mode) const;

private:
    bool launch();
    std::string ask(const std::string& line) const;  // "" when no answer came

    int port_ = 0;
    pid_t pid_ = -1;
    bool frozen_ = false;
    std::string log_path_;
};

}  // namespace vortane::test
