// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/stage_request.h"

#include "engine/signal_path.h"

namespace vortane {

// Copies the requested settings onto a filter path, overwriting the earlier ones except the manual
// notches.
void apply_stages(const StageRequest& request, FilterPath& path) {
    StageChain& stages = path.stages;
    // An empty list leaves the manual notches as they are, neither cleared nor disabled.
    if (!request.notches.empty()) {
        stages.manual_notches().set_notches(request.notches.data(), static_cast<int>(request.notches.size()));
        stages.manual_notches().set_enabled(true);
    }
    // This and apf_wanted only record a wish on the path; no stage is enabled here for them.
    path.auto_notch_wanted = request.auto_notch;
    stages.nr2().set_suppress_db(request.nr2_level);
    stages.nr2().set_enabled(request.nr2);
    stages.apf().set_gain_db(request.apf_gain);
    stages.apf().set_width_hz(request.apf_width);
    path.apf_wanted = request.apf;
}

}  // namespace vortane
