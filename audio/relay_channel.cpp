// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/relay_channel.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vortane {

namespace {

// Makes the raw Linux futex calls behind waiting and waking. The kernel compares the word with
// expected before it sleeps, so a change made just before the call is not slept through.
uint32_t* futex_word(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

// Shared (not private) futexes: the two sides are different processes.
void relay_wait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeout_ns) {
    timespec timeout{};
    timespec* limit = nullptr;
    // tv_nsec must stay below one second, hence the split: 1500000000 ns becomes 1 s and 500000000
    // ns.
    if (timeout_ns >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
        limit = &timeout;
    }
    syscall(SYS_futex, futex_word(word), FUTEX_WAIT, expected, limit, nullptr, 0);
}

void relay_wake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE, 0x7fffffff, nullptr, nullptr, 0);
}

}  // namespace vortane
