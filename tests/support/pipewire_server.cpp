// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/pipewire_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vortane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Indexed by the value of Daemon, as pids_ is, so the order here must match the enum. The names
// also form the log file names that spawn() writes and logs() reads.
const char* const kNames[] = {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"};
// Marks a variable that had no value, which restoring must tell apart from one set to an empty
// string.
const char kUnset[] = "\x01";

// Environment that would lead clients to another server than ours.
const char* const kEnvironment[] = {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "XDG_STATE_HOME",
                                    "XDG_CONFIG_HOME", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
                                    "PULSE_SERVER", "PULSE_RUNTIME_PATH"};

// fork + exec with the child dying with us; stdout/stderr to out_fd.
pid_t launch(const std::vector<std::string>& args, int out_fd) {
    // execvp() takes pointers to mutable strings, hence the copy. Both vectors are built before
    // fork(), since the child may not allocate memory.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("PipeWireServer: fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl() sends no death signal any more; the child then has
        // another parent, which the changed pid shows.
        if (getppid() != parent) _exit(126);
        // dup2() clears close-on-exec on the new descriptor, so the standard streams survive
        // execvp() while the originals close.
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(out_fd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only if execvp() fails. run() sees 127 as a failed command, wait_for() as a
        // daemon that exited.
        _exit(127);
    }
    if (null_fd >= 0) close(null_fd);
    return pid;
}

// Polls every 10 ms and reaps the child, so after true the pid must not be signalled or waited for
// again. A waitpid() error also ends the wait as true, with status 0.
bool wait_exit(pid_t pid, std::chrono::milliseconds timeout, int* status = nullptr) {
    const auto deadline = Clock::now() + timeout;
    int s = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == pid || r < 0) {
            if (status != nullptr) *status = s;
            return true;
        }
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// True once a server listens on the Unix socket at path: the file appears
// at bind(), a moment before the server listens, and a client that comes in
// between is refused (pipewire-pulse then exits).
bool listens(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108 bytes, a path of 107 characters is the
    // longest accepted.
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Asks for a full round trip through pactl, which proves more than a listening socket. A failed or
// overlong pactl makes run() throw, which here means not ready yet.
bool pulse_answers(const PipeWireServer& server) {
    try {
        server.run({"pactl", "info"});
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The newline in each search text makes the name match whole: a default sink called vortane_sink2
// would not count.
bool defaults_set(const PipeWireServer& server) {
    try {
        const std::string info = server.run({"pactl", "info"});
        return info.find(std::string("Default Sink: ") + PipeWireServer::kSink + "\n") != std::string::npos &&
               info.find(std::string("Default Source: ") + PipeWireServer::kSource + "\n") != std::string::npos;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

PipeWireServer::PipeWireServer() {
    char pattern[] = "/tmp/vortane-pipewire-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("PipeWireServer: mkdtemp failed");
    dir_ = pattern;
    // All are cleared but only four set again below, so the others cannot override the private
    // folder. This comes before the first spawn() because the daemons inherit the environment.
    for (const char* name : kEnvironment) {
        const char* value = std::getenv(name);
        saved_env_.emplace_back(name, value != nullptr ? value : kUnset);
        unsetenv(name);
    }
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    const std::string bus = "unix:path=" + dir_ + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

    // The destructor does not run for a constructor that throws, so the handler at the end stops
    // what was started and restores the environment.
    try {
        spawn(Daemon::bus, {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus});
        wait_for("the session bus", [](const PipeWireServer& s) { return listens(s.dir_ + "/bus"); });
        spawn(Daemon::pipewire, {"pipewire"});
        wait_for("pipewire", [](const PipeWireServer& s) { return listens(s.dir_ + "/pipewire-0"); });
        spawn(Daemon::wireplumber, {"wireplumber"});
        // pipewire-pulse now and then exits at once on a loaded machine
        // (seen under a load of 10 on two cores): it gets three tries.
        for (int attempt = 1;; ++attempt) {
            spawn(Daemon::pulse, {"pipewire-pulse"});
            try {
                wait_for("pipewire-pulse", pulse_answers);
                break;
            } catch (const std::runtime_error&) {
                // A pid still above 0 means that pipewire-pulse runs but did not answer, or that
                // another daemon exited. Another spawn() would overwrite that pid and lose the
                // process.
                if (attempt == 3 || pids_[static_cast<int>(Daemon::pulse)] > 0) throw;
            }
        }
        run({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + kSink, "rate=48000",
             "channels=2"});
        run({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + kSource,
             "media.class=Audio/Source/Virtual", "rate=48000", "channels=2"});
        // Set once the session manager knows both nodes, which may take a
        // moment after the module loads.
        wait_for("the default sink and source", [](const PipeWireServer& s) {
            // A refused command is ignored, as wait_for() calls this again after 50 ms; only the
            // defaults read back decide.
            try {
                s.run({"pactl", "set-default-sink", kSink});
                s.run({"pactl", "set-default-source", kSource});
            } catch (const std::runtime_error&) {
            }
            return defaults_set(s);
        });
    } catch (...) {
        shut_down();
        throw;
    }
}

PipeWireServer::~PipeWireServer() { shut_down(); }

// Also runs after a partial start: daemons without a pid are skipped.
void PipeWireServer::shut_down() {
    // Reverse of the start order, so that clients end before the servers they use.
    for (int i = 3; i >= 0; --i) {
        const pid_t pid = pids_[i];
        if (pid < 0) continue;
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        // A paused daemon would leave SIGTERM pending, hence the SIGCONT before it. One that has
        // not exited after 3 s is killed.
        if (!wait_exit(pid, std::chrono::seconds(3))) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pids_[i] = -1;
    }
    for (const auto& [name, value] : saved_env_) {
        if (value == kUnset) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    saved_env_.clear();
    std::error_code ignored;
    // The logs go with the folder, which is why wait_for() copies them into its exception text.
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

// Overwrites the stored pid, so an earlier process of the same daemon must already be reaped. The
// log is appended to, so it keeps the output of every attempt.
pid_t PipeWireServer::spawn(Daemon which, const std::vector<std::string>& args) {
    const int i = static_cast<int>(which);
    const std::string log = dir_ + "/" + kNames[i] + ".log";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("PipeWireServer: cannot create " + log);
    pids_[i] = launch(args, fd);
    close(fd);
    return pids_[i];
}

// The 20 s limit is checked only between calls of ready, which may itself block for as long as
// run() does.
void PipeWireServer::wait_for(const std::string& what, bool (*ready)(const PipeWireServer&)) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!ready(*this)) {
        for (int i = 0; i < 4; ++i) {
            // Noticing an exit here fails at once instead of at the deadline. Setting the pid to
            // -1 keeps shut_down() from signalling a number that the system may have reused.
            if (pids_[i] > 0 && waitpid(pids_[i], nullptr, WNOHANG) == pids_[i]) {
                pids_[i] = -1;
                throw std::runtime_error(std::string("PipeWireServer: ") + kNames[i] + " exited while waiting for " +
                                         what + "\n" + logs());
            }
        }
        if (Clock::now() > deadline) {
            throw std::runtime_error("PipeWireServer: no " + what + " within 20 s\n" + logs());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PipeWireServer::kill(Daemon which) {
    const int i = static_cast<int>(which);
    if (pids_[i] < 0) return;
    ::kill(pids_[i], SIGKILL);
    waitpid(pids_[i], nullptr, 0);
    pids_[i] = -1;
}

void PipeWireServer::pause(Daemon which) {
    // The check matters: kill() with pid -1 would signal every process the user may signal.
    if (pids_[static_cast<int>(which)] > 0) ::kill(pids_[static_cast<int>(which)], SIGSTOP);
}

void PipeWireServer::resume(Daemon which) {
    if (pids_[static_cast<int>(which)] > 0) ::kill(pids_[static_cast<int>(which)], SIGCONT);
}

std::string PipeWireServer::run(const std::vector<std::string>& args) const {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("PipeWireServer: pipe failed");
    const pid_t pid = launch(args, pipe_fds[1]);
    // While this process held the write end open, read() would never report the end of the output.
    close(pipe_fds[1]);
    std::string output;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    for (;;) {
        // Computed anew each round, so a command that keeps printing cannot stretch the 10 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    // Output normally ends just before the process does, hence the short grace period. After a
    // timeout above, it is the last chance before SIGKILL.
    if (!wait_exit(pid, std::chrono::milliseconds(500), &status)) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("PipeWireServer: " + args[0] + " did not finish within 10 s");
    }
    // Death by a signal counts as failure too. The output holds stderr as well, so the exception
    // carries the command's own error message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("PipeWireServer: " + args[0] + " failed: " + output);
    }
    return output;
}

std::string PipeWireServer::logs() const {
    std::ostringstream text;
    for (const char* name : kNames) {
        std::ifstream in(dir_ + "/" + name + ".log");
        // Read whole, as streaming an empty file's buffer would fail the text.
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text << "--- " << name << "\n" << content;
    }
    return text.str();
}

}  // namespace vortane::test
