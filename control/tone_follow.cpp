// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/tone_follow.h"

#include <cmath>
#include <string>

namespace vortane {

namespace {

// Checks mode, range and difference from the current pitch, then enters the rounded tone through
// the view and the control; a failed check returns before anything is touched.
constexpr double kLowestPitch = 100.0;  // the band the filter can be designed in
constexpr double kHighestPitch = 4000.0;

}  // namespace

bool follow_tone(FilterModeControl& control, FilterControlView& view, const ProcessingState& state, double tone_hz) {
    const int32_t mode = state.filter_mode.load();
    if (mode != mode_cw && mode != mode_cw_man) return false;
    // Written as a negated range test so that a NaN tone is rejected too.
    if (!(tone_hz >= kLowestPitch && tone_hz <= kHighestPitch)) return false;
    const auto pitch = static_cast<int32_t>(std::lround(tone_hz));
    // Compared after rounding: 600.4 Hz against a pitch of 600 changes nothing.
    if (pitch == state.cw_pitch.load()) return false;
    view.set_box_text(ControlBox::pitch, std::to_string(pitch));
    control.pitch_changed();
    return true;
}

}  // namespace vortane
