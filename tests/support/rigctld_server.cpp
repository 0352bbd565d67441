// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/rigctld_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vortane::test {
namespace {

using Clock = std::chrono::steady_clock;

// A port the kernel says is free now (rigctld takes it a moment later; a
// clash shows as a start that fails, and another port is tried).
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The port is still 0 from the zeroed address, which asks the kernel to choose one;
    // getsockname then reads the choice back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        close(fd);
        throw std::runtime_error("RigctldServer: no free loopback port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// Returns a connected descriptor that the caller must close, or -1 when nothing accepts on the
// port.
int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

RigctldServer::RigctldServer() {
    // The process id and the object's address together keep the logs of servers living at the same
    // time apart.
    log_path_ = (std::filesystem::temp_directory_path() / ("vortane-rigctld-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log"))
                    .string();
    // Each attempt takes a new port, so a port lost to another process costs one attempt of the
    // five.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        if (launch()) return;
    }
    throw std::runtime_error("RigctldServer: rigctld did not start: " + read_file(log_path_));
}

RigctldServer::~RigctldServer() {
    kill();
    std::filesystem::remove(log_path_);
}

// Returns true once the port accepts a connection. On an early exit or after ten seconds it
// returns false with the child reaped and pid_ at -1, so the caller can simply launch again.
bool RigctldServer::launch() {
    const pid_t parent = getpid();
    const std::string port = std::to_string(port_);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // leaves by itself.
        if (getppid() != parent) _exit(127);
        // Appending keeps the output of earlier attempts and of earlier runs on the same port, all
        // of which the exceptions then quote.
        const int log = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        execl("/usr/bin/rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), nullptr);
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        int status = 0;
        // A port clash or a failed exec shows up here as a child that has ended; forgetting its
        // pid keeps a later kill() from signalling a process that no longer belongs to this
        // object.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        const int fd = connect_to(port_);
        // This connection only proves that the port listens; commands open their own.
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill();
    return false;
}

// Keeps port_ unchanged, so an address handed out earlier stays valid across a kill and a restart.
void RigctldServer::start() {
    if (pid_ > 0) return;
    for (int attempt = 0; attempt < 50; ++attempt) {  // the port may linger a moment after a kill
        if (launch()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("RigctldServer: rigctld did not start again: " + read_file(log_path_));
}

void RigctldServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    if (frozen_) ::kill(pid_, SIGCONT);
    // Blocks until the child is gone, so it is no longer running when launch() is next called.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    frozen_ = false;
}

void RigctldServer::freeze() {
    // The flag follows only a signal that was delivered, and kill() reads it to decide whether to
    // send SIGCONT as well.
    if (pid_ > 0 && ::kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void RigctldServer::thaw() {
    if (pid_ > 0 && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

std::string RigctldServer::command(const std::string& line) const {
    // rigctld serves one command of each client at a time on the one radio;
    // a client whose connection it drops while busy with another asks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string answer = ask(line);
        if (!answer.empty()) return answer;
    }
    throw std::runtime_error("RigctldServer: no answer to '" + line + "'");
}

// Uses a fresh connection for each command, so leftovers of one answer cannot be read as part of
// the next.
std::string RigctldServer::ask(const std::string& line) const {
    const int fd = connect_to(port_);
    if (fd < 0) throw std::runtime_error("RigctldServer: cannot connect to port " + std::to_string(port_));
    const std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
        close(fd);
        throw std::runtime_error("RigctldServer: write failed");
    }
    // Set commands answer "RPRT n"; get commands their values, one per line.
    // The dummy answers whole lines at once; read until the answer pauses.
    std::string answer;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Before the first byte a timeout just polls again until the five seconds are over; after
        // it, 50 ms of silence ends the answer. "RPRT 0\n" is thus returned as "RPRT 0" about 50
        // ms after it arrives.
        const int wait_ms = answer.empty() ? 100 : 50;
        if (poll(&p, 1, wait_ms) <= 0) {
            if (!answer.empty()) break;
            continue;
        }
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A closed connection or a read error ends the answer with what has come so far; if that
        // is nothing, command() asks again.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

// stoll stops at the first character that is not a digit, so "7030000\n7030000" still gives
// 7030000; an answer that starts with no number, such as "RPRT -1", throws.
int64_t RigctldServer::dial_hz() const { return std::stoll(command("f")); }

void RigctldServer::tune(int64_t hz, const std::string& mode) const {
    // Both commands are sent before either answer is judged, so a refused mode does not keep the
    // dial from being set, and the exception shows both answers.
    const std::string to_mode = command("M " + mode + " 0");
    const std::string to_dial = command("F " + std::to_string(hz));
    // Every line "RPRT 0": rigctld at times answers a command twice.
    const auto fine = [](const std::string& answer) {
        // "RPRT 0\nRPRT 0" passes and "RPRT 0\nRPRT -1" fails; an answer without lines fails too,
        // as any stays false.
        std::istringstream lines(answer);
        std::string line;
        bool any = false;
        while (std::getline(lines, line)) {
            if (line != "RPRT 0") return false;
            any = true;
        }
        return any;
    };
    if (!fine(to_mode) || !fine(to_dial)) {
        throw std::runtime_error("RigctldServer: tune refused: " + to_mode + " / " + to_dial);
    }
}

}  // namespace vortane::test
