// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/stage_request.h"

#include "engine/signal_path.h"

namespace vortane {

void apply_stages(const StageRequest& request, FilterPath& path) { apply_stage_settings(request, path.stages); }

}  // namespace vortane
