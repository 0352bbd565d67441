// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vortane {

bool run_bounded(std::function<void()> work, std::chrono::milliseconds timeout) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->done = true;
        outcome->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    return outcome->finished.wait_for(lock, timeout, [&] { return outcome->done; });
}

}  // namespace vortane
