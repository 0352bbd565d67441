// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/finish_recordings_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "engine/recorder.h"

namespace vortane {

namespace {

// Turns a termination signal into ordinary thread work: the handler sends the signal number
// through a pipe, and a detached thread blocked on the other end finishes the recordings, then
// runs the callback or ends the process. The descriptor must be set before the handlers are
// installed, since the handler reads it.
int g_wake_fd = -1;  // the pipe's writing end, for the handler

extern "C" void wake_watcher(int sig) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!::write(g_wake_fd, &byte, 1);
    errno = saved_errno;
}

[[noreturn]] void end_as_signal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // raise targets this thread, where a blocked signal would stay pending. For SIGTERM the
    // fallback status is 128 + 15 = 143.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace

void finish_recordings_on_signal(std::function<void(int)> then) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot watch for signals: no pipe");
    g_wake_fd = fds[1];
    std::thread([read_fd = fds[0], then = std::move(then)] {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t got = ::read(read_fd, &byte, 1);
            if (got == 1) break;
            if (got < 0 && errno == EINTR) continue;
            return;
        }
        Recorder::finish_all();
        if (then) {
            then(byte);
        } else {
            end_as_signal(byte);
        }
    }).detach();

    struct sigaction action {};
    action.sa_handler = wake_watcher;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // sa_handler is meaningful only without SA_SIGINFO.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace vortane
