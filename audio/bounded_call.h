// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call into a sound server that may never return (a hung server holds its
// clients' requests): run on a thread of its own and waited for only so long.
// A call that takes longer is left to finish, or hang, on its thread; what it
// works on must be owned by the work itself (shared_ptr captures), since the
// caller goes on without it.
#include <chrono>
#include <functional>

namespace vortane {

// True when work finished within timeout.
bool run_bounded(std::function<void()> work, std::chrono::milliseconds timeout);

}  // namespace vortane
