// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/hamlib_setup.h"

#include <mutex>

namespace vortane {

namespace {

// Puts hamlib's setup, teardown and configuration behind one process-wide mutex, and silences its
// debug output once, before the first rig_init made here.
void quiet_once() {
    static std::once_flag once;
    std::call_once(once, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

}  // namespace

std::mutex& hamlib_mutex() {
    // Built on the first call, which C++ makes thread-safe, so it exists whenever another static's
    // initialisation needs it.
    static std::mutex mutex;
    return mutex;
}

RIG* hamlib_init(rig_model_t model) {
    quiet_once();
    std::lock_guard lock(hamlib_mutex());
    return rig_init(model);
}

void hamlib_cleanup(RIG* rig) {
    std::lock_guard lock(hamlib_mutex());
    rig_cleanup(rig);
}

bool set_rig_conf(RIG* rig, const char* name, const std::string& value) {
    // The mutex is not recursive: a caller that already holds it would deadlock here.
    std::lock_guard lock(hamlib_mutex());
    const token_t token = rig_token_lookup(rig, name);
    if (token == RIG_CONF_END) return false;
    return rig_set_conf(rig, token, value.c_str()) == RIG_OK;
}

}  // namespace vortane
