// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// malloc, calloc and realloc replaced by counting versions, for tests that
// hold a piece of the audio path allocation-free. Link
// tests/support/counting_malloc.cpp into such a test (built only without
// sanitizers, which replace malloc themselves).
#include <atomic>

namespace vortane::test {

// Allocations are counted while `counting` is true.
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace vortane::test
