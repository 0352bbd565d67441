// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stages a recording goes through, as named on the command line (parsed
// from the table of stage options), and how they are set on the signal path:
// the same stages, in the same order, as the window's DSP panel.
#include "engine/stage_options.h"

namespace vortane {

struct FilterPath;

using StageRequest = StageSettings;

// Switches the stages on the path as requested (before the first block).
void apply_stages(const StageRequest& request, FilterPath& path);

}  // namespace vortane
