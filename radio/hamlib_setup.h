// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// hamlib's process-wide side, written once: its debug output silenced, its
// backends loaded, and rig_init/rig_cleanup (which walk its global tables)
// never run by two threads at once.
#include <mutex>
#include <string>

#include <hamlib/rig.h>

namespace vortane {

// hamlib is not safe to call from two threads at once (it sets the C locale
// around its number formatting, and keeps a table of models): every call into
// it holds this lock. Calls are bounded by hamlib's own timeout.
std::mutex& hamlib_mutex();

RIG* hamlib_init(rig_model_t model);
void hamlib_cleanup(RIG* rig);
// Sets one of hamlib's configuration values by name; false when the model has
// no such setting or refuses the value.
bool set_rig_conf(RIG* rig, const char* name, const std::string& value);

}  // namespace vortane
