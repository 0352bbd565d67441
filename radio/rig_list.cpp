// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/rig_list.h"

#include <algorithm>
#include <cstdio>

#include <hamlib/rig.h>

#include "radio/hamlib_setup.h"

namespace vortane {

namespace {

int add_model(const rig_caps* caps, rig_ptr_t data) {
    auto* out = static_cast<std::vector<RigModel>*>(data);
    out->push_back({static_cast<int32_t>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "",
                    caps->model_name ? caps->model_name : ""});
    return 1;  // go on
}

}  // namespace

std::vector<RigModel> rig_models() {
    // Loading the backends is what rig_init does too; a throwaway rig keeps
    // the debug setting and the table lock in one place.
    hamlib_cleanup(hamlib_init(RIG_MODEL_DUMMY));
    std::vector<RigModel> out;
    {
        std::lock_guard lock(hamlib_mutex());
        rig_load_all_backends();
        rig_list_foreach(add_model, &out);
    }
    std::sort(out.begin(), out.end(), [](const RigModel& a, const RigModel& b) { return a.model < b.model; });
    return out;
}

std::string rig_models_text() {
    std::string out;
    char line[160];
    for (const RigModel& m : rig_models()) {
        std::snprintf(line, sizeof line, "%6d  %s %s\n", m.model, m.maker.c_str(), m.name.c_str());
        out += line;
    }
    return out;
}

}  // namespace vortane
