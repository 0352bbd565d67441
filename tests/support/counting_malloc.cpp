// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/counting_malloc.h"

#include <cstddef>

extern "C" {
// glibc's own entry points to its allocator. The replacements below forward to them, since calling
// malloc there would call the replacement again.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace vortane::test {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

namespace {
void count() {
    // Nothing here may allocate, or malloc would re-enter itself. Relaxed order is enough for a
    // plain tally that guards no other data.
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

}  // namespace vortane::test

extern "C" {
void* malloc(size_t size) {
    vortane::test::count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    vortane::test::count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    vortane::test::count();
    return __libc_realloc(p, size);
}
}
