// SPDX-License-Identifier: GPL-3.0-or-later
// A process whose JACK calls were left behind on a hung server ends at once
// and with its own exit status: while the server still hangs, and when it
// comes back just as the process exits (its calls then wake up inside the
// JACK library while the process tears it down).
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/jack_server.h"

namespace vortane::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The child process with its standard output on a pipe.
class Child {
public:
    Child(const char* program, const std::string& argument) {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(126);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(program, program, argument.empty() ? nullptr : argument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // The next line of its output; empty when none comes within timeout.
    std::string read_line(milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return {};
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[256];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Its wait status once it ends within timeout; -1 if it does not.
    int wait(milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return status;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

struct ExitCase {
    const char* name;
    bool server_resumes;  // the child lets it go on (SIGCONT) as it returns from main
};

class HungServerExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(HungServerExit, ProcessEndsAtOnceWithItsOwnStatus) {
    JackServerOptions options;
    options.sample_rate = 48000;
    options.period = 256;
    JackServer server(options);
    Child child(VORTANE_HUNG_EXIT_PROCESS, GetParam().server_resumes ? std::to_string(server.pid()) : "");
    ASSERT_EQ(child.read_line(seconds(10)), "started");

    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    const std::string exiting = child.read_line(seconds(15));
    // Calls were given up on and left behind (else this would test nothing).
    ASSERT_EQ(exiting, "exiting");
    const auto asked = Clock::now();

    const int status = child.wait(seconds(10));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
    std::printf("[ figures  ] %s: the process ended %lld ms after its last line\n", GetParam().name,
                static_cast<long long>(took.count()));
    ASSERT_NE(status, -1) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
    EXPECT_EQ(WEXITSTATUS(status), 9);  // what its main returned
    EXPECT_LT(took, seconds(1));
    kill(server.pid(), SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(Cases, HungServerExit,
                         ::testing::Values(ExitCase{"ServerStillHung", false}, ExitCase{"ServerResumesAtExit", true}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vortane::test
