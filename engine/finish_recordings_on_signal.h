// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program asked to end (SIGTERM, SIGHUP, SIGINT) first finishes its
// recordings under their names.
#include <functional>

namespace vortane {

// Installs handlers for SIGTERM, SIGHUP and SIGINT, except those the
// program was started with ignored (nohup). The handler only wakes a watcher
// thread, which finishes every recording (Recorder::finish_all) and then
// calls `then` with the signal, or when none is given ends the program as
// the signal would have. Call once from main, before other threads start.
void finish_recordings_on_signal(std::function<void(int signal)> then = {});

}  // namespace vortane
