// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moves the CW pitch onto a measured tone as if the user had typed it into
// the pitch box, so the band-pass, the peaking filter and the marks follow and
// the new set is handed over like any other.
#include "control/filter_mode_control.h"

namespace vortane {

// In the CW modes, sets the pitch to tone_hz rounded to whole hertz when that
// differs from the pitch. Returns true when it changed the pitch.
bool follow_tone(FilterModeControl& control, FilterControlView& view, const ProcessingState& state, double tone_hz);

}  // namespace vortane
