// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call into a sound server that may never return (a hung server holds its
// clients' requests): run on a thread of its own and waited for only so long.
// A call that takes longer is left to finish, or hang, on its thread; what it
// works on must be owned by the work itself (shared_ptr captures), since the
// caller goes on without it.
//
// At the process's exit, a call still running is inside the server's client
// library, whose own static objects exit would tear down under it; and a
// client library that once had a call given up on may keep threads and state
// of its own that its teardown trips over (a crash at exit). So once any call
// was given up on, the process's exit ends it at once with its exit status,
// without the libraries' teardown (output is flushed first): what the calls
// left behind use is never freed under them.
#include <chrono>
#include <functional>

namespace vortane {

// True when work finished within timeout.
bool run_bounded(std::function<void()> work, std::chrono::milliseconds timeout);

// Whether any call of run_bounded was given up on (took longer than its limit).
bool bounded_call_given_up();

// How many calls of run_bounded are still running, given up on or not: once a
// hung server answers again, the calls it held finish and this falls to 0.
int bounded_calls_running();

}  // namespace vortane
