// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine's own scheduling stalls while a measurement runs: a real-time
// thread wakes every millisecond and counts the wake-ups that came late by
// more than a threshold. A graph whose cycle is a few milliseconds long loses
// a cycle whenever its chain of clients is held up by that much, whoever the
// clients are, so a measured gap can be read against these.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace vortane::bench {

class WakeStalls {
public:
    struct Counts {
        bool real_time = false;  // the thread got SCHED_FIFO (else the figures mean little)
        int late = 0;            // wake-ups later than the threshold
        double worst_ms = 0.0;
    };

    explicit WakeStalls(double threshold_ms = 2.0) : threshold_ns_(static_cast<int64_t>(threshold_ms * 1e6)) {
        thread_ = std::thread([this] { run(); });
    }
    ~WakeStalls() { stop(); }
    WakeStalls(const WakeStalls&) = delete;
    WakeStalls& operator=(const WakeStalls&) = delete;

    Counts stop() {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
        return counts_;
    }

private:
    static int64_t ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

    void run() {
        // Below PipeWire's and JACK's data threads, above everything else.
        sched_param param{};
        param.sched_priority = 70;
        counts_.real_time = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        int64_t worst = 0;
        while (running_.load(std::memory_order_relaxed)) {
            next.tv_nsec += 1'000'000;
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const int64_t late = ns(now) - ns(next);
            worst = std::max(worst, late);
            if (late > threshold_ns_) {
                ++counts_.late;
                // Start again from now: one stall counts once.
                next = now;
            }
        }
        counts_.worst_ms = static_cast<double>(worst) / 1e6;
    }

    const int64_t threshold_ns_;
    std::atomic<bool> running_{true};
    Counts counts_;
    std::thread thread_;
};

}  // namespace vortane::bench
