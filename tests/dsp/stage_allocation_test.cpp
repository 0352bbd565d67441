// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-thread calls of the stages never allocate: malloc, calloc and
// realloc are replaced for this program (also inside libspeexdsp and the C++
// library) by counting versions, and the chain runs with every stage on while
// settings change between calls. Built only without sanitizers, which replace
// the allocator themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    count();
    return __libc_realloc(p, size);
}
}

namespace vortane {
namespace {

using namespace test;

TEST(StageAllocation, ProcessingNeverAllocates) {
    // The counter itself works.
    static void* volatile probe;
    counting = true;
    probe = ::operator new(16);
    counting = false;
    ::operator delete(probe);
    ASSERT_EQ(allocations.exchange(0), 1);

    StageChain chain;
    const Signal in = tone(1024, 650, 30000.0) + white_noise(1024, 1000.0, 2);
    Signal block(1024);
    const int32_t notches[] = {500, 650, 900};
    for (int b = 0; b < 200; ++b) {
        // Settings from the "window" between blocks (not counted).
        chain.manual_notches().set_notches(notches, 1 + b % 3);
        chain.manual_notches().set_enabled(b % 10 != 3);
        chain.auto_notch().set_enabled(b % 10 != 4);
        chain.auto_notch().set_guard(b % 3 == 0 ? 650 : 0);
        chain.nr2().set_enabled(b % 10 != 5);
        chain.nr2().set_suppress_db(5 + b % 30);
        chain.nr2().set_pitch(b % 4 == 0 ? 0 : 600 + b);
        chain.apf().set_enabled(true);
        chain.apf().set_centre(600 + b);
        block = in;
        counting = true;
        chain.process(block.data(), b % 2 ? 1024 : 77);
        (void)chain.any_active();
        counting = false;
    }
    chain.reset();
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace vortane
