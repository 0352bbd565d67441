// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <jack/jack.h>

namespace vortane::test {
namespace {

// Where jackd keeps its sockets, semaphores and shared memory on Linux.
const std::filesystem::path kJackTmpDir = "/dev/shm";

void quiet_jack(const char*) {}

// JACK keeps a table of at most 8 servers in shared memory. A server that
// was killed keeps its entry until a server of the same name starts, so the
// names are few and reused: name n belongs to whoever holds the lock on its
// file. The kernel drops the lock when its process dies, however it dies.
constexpr int kMaxNames = 8;

struct NameClaim {
    int slot;
    int lock_fd;
};

NameClaim claim_name(int first_slot) {
    for (int n = first_slot; n < kMaxNames; ++n) {
        const std::string lock = (std::filesystem::temp_directory_path() /
                                  ("vortane-jack-" + std::to_string(n) + ".lock")).string();
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {n, fd};
        close(fd);
    }
    throw std::runtime_error("JackServer: all " + std::to_string(kMaxNames) + " server names are in use");
}

// True when jackd's output says another server holds the name.
bool name_was_taken(const std::string& log) { return log.find("server already active") != std::string::npos;
}

// True once a client can open a connection to the server called name.
bool accepts_clients(const std::string& name) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("vortane_ready", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, name.c_str());
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

JackServer::JackServer(JackServerOptions options) : options_(options) {
    if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) {
        previous_default_ = previous;
        had_previous_default_ = true;
    }
    take_name(0);
    // A client of this process never starts a server of its own, and jackd
    // never asks the desktop session for a sound card.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // Failed connection attempts while the server comes up would each print
    // a line; the program quietens JACK the same way.
    jack_set_error_function(quiet_jack);
    jack_set_info_function(quiet_jack);
    start();
}

JackServer::~JackServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove(log_path_, ignored);
    close(lock_fd_);
    if (had_previous_default_) {
        setenv("JACK_DEFAULT_SERVER", previous_default_.c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
}

void JackServer::take_name(int first_slot) {
    if (lock_fd_ >= 0) close(lock_fd_);
    const NameClaim claim = claim_name(first_slot);
    slot_ = claim.slot;
    lock_fd_ = claim.lock_fd;
    name_ = "vortane-test-" + std::to_string(slot_);
    log_path_ = (std::filesystem::temp_directory_path() / (name_ + ".jackd.log")).string();
    std::error_code ignored;
    std::filesystem::remove(log_path_, ignored);  // left by a holder of the name that crashed
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

void JackServer::start() {
    if (running()) return;
    // A name can still be taken although its lock is free: by a server
    // that outlived a crashed test process as an unreaped zombie, or one not
    // started by these tests. Then the next name is tried.
    for (;;) {
        if (!accepts_clients(name_)) {
            remove_leftovers();  // of an earlier holder of the name that was killed
            if (launch()) return;
        }
        take_name(slot_ + 1);
    }
}

bool JackServer::launch() {
    std::vector<std::string> args = {
        "jackd", "--no-realtime", "-n", name_, "-d", "dummy",
        "-r", std::to_string(options_.sample_rate), "-p", std::to_string(options_.period),
        "-C", std::to_string(options_.capture_ports), "-P", std::to_string(options_.playback_ports),
    };
    if (options_.synchronous) args.insert(args.begin() + 2, "-S");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) throw std::runtime_error("JackServer: cannot create " + log_path_);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        close(log_fd);
        if (null_fd >= 0) close(null_fd);
        throw std::runtime_error("JackServer: fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);  // the parent died before prctl took effect
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(log_fd);
    if (null_fd >= 0) close(null_fd);
    pid_ = pid;

    const auto deadline = std::chrono::steady_clock::now() + options_.start_timeout;
    while (!accepts_clients(name_)) {
        if (!running()) {
            if (name_was_taken(log())) return false;
            throw std::runtime_error("JackServer: jackd " + name_ + " exited while starting (is jackd2 installed?)\n" +
                                     log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("JackServer: jackd " + name_ + " accepted no client within " +
                                     std::to_string(options_.start_timeout.count()) + " ms\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void JackServer::stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(std::chrono::seconds(5))) kill();
}

void JackServer::kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    remove_leftovers();
}

bool JackServer::running() {
    if (pid_ < 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        remove_leftovers();
        return false;
    }
    return true;
}

bool JackServer::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string JackServer::log() const {
    std::ifstream in(log_path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A server that was killed leaves its socket and semaphores; a clean exit
// removes them itself. Only files carrying this server's name are touched:
// other servers of the same user share the folder, and the name is ours while
// we hold its lock.
void JackServer::remove_leftovers() const {
    const std::string socket_prefix = "jack_" + name_ + "_";
    const std::string semaphore_prefix = "jack_sem." + std::to_string(getuid()) + "_" + name_ + "_";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kJackTmpDir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(socket_prefix, 0) == 0 || file.rfind(semaphore_prefix, 0) == 0) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

}  // namespace vortane::test
