// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/pulseaudio_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vortane::test {

// Runs a PulseAudio child process inside a temporary folder and manages it through its pid. The
// constructor points XDG_RUNTIME_DIR at that folder before forking, so the server, pactl and
// clients in this process resolve the same place, then polls until pactl succeeds. While pid_ is
// positive there is a child to signal; kill() reaps it and sets -1, which turns later signals into
// no-ops. The destructor ends the child first, then restores the environment and deletes the
// folder.
PulseAudioServer::PulseAudioServer() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/vortane-pulseaudio-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("PulseAudioServer: mkdtemp failed");
    dir_ = pattern;
    // The flag keeps an unset variable apart from an empty one, so the destructor knows whether to
    // restore or unset it.
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
        saved_runtime_dir_ = previous;
        had_runtime_dir_ = true;
    }
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);

    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "-L", "module-native-protocol-unix",
        "-L", "module-null-sink sink_name=vortane_sink rate=48000 channels=2",
        "-L", "module-null-sink sink_name=vortane_feed rate=48000 channels=2",
        "-L", "module-default-device-restore", "--log-target=stderr",
    };
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log_path = dir_ + "/pulseaudio.log";
    // The close-on-exec flag is not carried over by dup2, so the server keeps only the copies on
    // stdout and stderr.
    const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string home = dir_;  // its cookie and state stay in the folder
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; a changed parent pid shows
        // that it died before.
        if (getppid() != parent) _exit(126);
        setenv("HOME", home.c_str(), 1);
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(log_fd);
    if (pid_ < 0) throw std::runtime_error("PulseAudioServer: fork failed");

    // Ready once pactl gets through (its socket file appears a moment before
    // it listens); that pactl makes the feed's monitor the default source.
    const std::string set_defaults =
        "pactl set-default-source vortane_feed.monitor >/dev/null 2>&1 && pactl set-default-sink vortane_sink";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::system(set_defaults.c_str()) != 0) {
        // waitpid returns the pid once the child has exited, a failed exec included, so a dead
        // server ends the wait early.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            kill();
            pid_ = -1;
            throw std::runtime_error("PulseAudioServer: pulseaudio did not start\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PulseAudioServer::~PulseAudioServer() {
    // SIGCONT goes first because a paused server would not act on SIGTERM until it is continued.
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (had_runtime_dir_) {
        setenv("XDG_RUNTIME_DIR", saved_runtime_dir_.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void PulseAudioServer::kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting here leaves no zombie, and the pid cannot be reused before it is forgotten.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void PulseAudioServer::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PulseAudioServer::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string PulseAudioServer::log() const {
    // Reads what has been written so far, also while the server runs; a file that cannot be opened
    // gives an empty string.
    std::ifstream in(dir_ + "/pulseaudio.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vortane::test
