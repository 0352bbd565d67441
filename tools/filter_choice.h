// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Chooses the filter the way the window does: starts from the window's
// start-up state, then presses the button (after setting the pitch box and
// the bars) that the request names, through FilterModeControl itself.
#include "engine/processing_state.h"
#include "tools/filter_options.h"

namespace vortane {

// Leaves state as the window would after start-up and the requested action:
// filter_mode, edges, cw_width, cw_pitch and the installed coefficient set.
void choose_filter(const FilterRequest& request, ProcessingState& state);

}  // namespace vortane
