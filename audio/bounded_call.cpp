// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/bounded_call.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace vortane {

namespace {

// Runs a call on a detached thread and waits a limited time for it. A timeout sets given_up, which
// nothing here clears, and from then on the exit handler ends the process before the normal
// teardown.
std::atomic<bool> given_up{false};
std::atomic<int> running{0};

// Runs at exit (glibc's on_exit passes the status), before the static objects
// of the libraries loaded earlier are destroyed.
void end_without_teardown_if_given_up(int status, void*) {
    if (!given_up.load()) return;
    std::fflush(nullptr);
    _exit(status);
}

void watch_exit_once() {
    static const bool registered = [] {
        on_exit(end_without_teardown_if_given_up, nullptr);
        return true;
    }();
    (void)registered;
}

}  // namespace

bool run_bounded(std::function<void()> work, std::chrono::milliseconds timeout) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    watch_exit_once();
    auto outcome = std::make_shared<Outcome>();
    running.fetch_add(1);
    // The thread holds its own reference to outcome, because after a timeout this function returns
    // while the thread still needs the mutex and the flag.
    std::thread([outcome, work = std::move(work)] {
        work();
        // Counted down before done is set, so a caller told that work finished no longer finds
        // this call in running.
        running.fetch_sub(1);
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->done = true;
        outcome->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    const bool finished = outcome->finished.wait_for(lock, timeout, [&] { return outcome->done; });
    if (!finished) given_up.store(true);
    return finished;
}

bool bounded_call_given_up() { return given_up.load(); }

int bounded_calls_running() { return running.load(); }

}  // namespace vortane
