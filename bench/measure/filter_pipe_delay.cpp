// SPDX-License-Identifier: GPL-3.0-or-later
// Delay of vortane-filter on a live pipe: raw 16-bit mono samples are fed in
// real time (10 ms pieces on the wall clock, as a receiver program sends
// them), silence with tone bursts of 1000 Hz; the time from writing the first
// byte of a burst to reading its first filtered sample above a threshold is
// the delay a listener hears. It holds the filter's own group delay (about
// 10 ms), the wait for a whole block of 1024 frames at 10240 Hz (up to
// 100 ms) and, at other rates, libsoxr's delay both ways.
//
// Not a test: prints a table. Usage: filter_pipe_delay [RATE ...]
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTone = 1000.0;
constexpr int kBursts = 8;
constexpr double kSilenceSeconds = 0.7;
constexpr double kBurstSeconds = 0.3;
constexpr int kThreshold = 3000;  // of the burst's 10000

struct Child {
    pid_t pid;
    int to;
    int from;
};

Child start(int rate) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        const std::string r = std::to_string(rate);
        ::execl(VORTANE_FILTER_EXE, VORTANE_FILTER_EXE, "-q", "--bypass", "-t", "raw", "-r", r.c_str(), "-", "-t",
                "raw", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0]};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void measure(int rate) {
    const Child child = start(rate);
    const int piece = rate / 100;  // 10 ms
    const int silence = static_cast<int>(kSilenceSeconds * rate);
    const int burst = static_cast<int>(kBurstSeconds * rate);
    const int64_t total = static_cast<int64_t>(kBursts) * (silence + burst) + silence;

    std::vector<Clock::time_point> written(kBursts);
    std::vector<Clock::time_point> heard;
    std::thread reader([&] {
        std::vector<int16_t> buf(65536);
        bool loud = false;
        int quiet_run = 0;
        size_t carry = 0;
        for (;;) {
            const ssize_t n = ::read(child.from, reinterpret_cast<char*>(buf.data()) + carry, buf.size() * 2 - carry);
            if (n <= 0) break;
            const auto now = Clock::now();
            const size_t bytes = carry + static_cast<size_t>(n);
            for (size_t i = 0; i < bytes / 2; ++i) {
                if (std::abs(buf[i]) > kThreshold) {
                    if (!loud) heard.push_back(now);
                    loud = true;
                    quiet_run = 0;
                } else if (loud && ++quiet_run > rate / 20) {
                    loud = false;
                }
            }
            carry = bytes % 2;
            if (carry != 0) reinterpret_cast<char*>(buf.data())[0] = reinterpret_cast<char*>(buf.data())[bytes - 1];
        }
    });

    const auto start_time = Clock::now();
    std::vector<int16_t> samples(static_cast<size_t>(piece));
    for (int64_t done = 0, k = 0; done < total; ++k) {
        std::this_thread::sleep_until(start_time + std::chrono::milliseconds(10 * k));
        const int count = static_cast<int>(std::min<int64_t>(piece, total - done));
        int burst_started = -1;
        for (int i = 0; i < count; ++i) {
            const int64_t f = done + i;
            const int64_t cycle = f / (silence + burst);
            const int64_t in_cycle = f % (silence + burst);
            const bool on = cycle < kBursts && in_cycle >= silence;
            if (on && in_cycle == silence) burst_started = static_cast<int>(cycle);
            samples[static_cast<size_t>(i)] =
                on ? static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * kTone * f / rate))) : 0;
        }
        const char* p = reinterpret_cast<const char*>(samples.data());
        for (size_t left = static_cast<size_t>(count) * 2; left > 0;) {
            const ssize_t n = ::write(child.to, p, left);
            if (n <= 0) std::exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        if (burst_started >= 0) written[static_cast<size_t>(burst_started)] = Clock::now();
        done += count;
    }
    ::close(child.to);
    reader.join();
    ::close(child.from);
    ::waitpid(child.pid, nullptr, 0);

    std::vector<double> delays;
    for (size_t b = 0; b < std::min(written.size(), heard.size()); ++b) {
        delays.push_back(std::chrono::duration<double, std::milli>(heard[b] - written[b]).count());
    }
    if (delays.empty()) {
        std::printf("%8d Hz  no burst came through\n", rate);
        return;
    }
    std::printf("%8d Hz  %2zu bursts  delay min %6.1f  median %6.1f  max %6.1f ms\n", rate, delays.size(),
                *std::min_element(delays.begin(), delays.end()), median(delays),
                *std::max_element(delays.begin(), delays.end()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rates;
    for (int i = 1; i < argc; ++i) rates.push_back(std::atoi(argv[i]));
    if (rates.empty()) rates = {10240, 48000, 44100, 8000};
    std::printf("vortane-filter --bypass on a live raw pipe, fed in 10 ms pieces in real time\n");
    for (int rate : rates) measure(rate);
    return 0;
}
