// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One window's worth of filter controls and state, held in memory, after the
// start-up sequence: the filter mode control over a plain control view.
#include <string>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "dsp/fir_design.h"
#include "engine/processing_state.h"

namespace vortane::test {

struct Panel {
    Panel() {
        view.attach(&control);
        control.start_up();
    }
    ProcessingState state;
    DesignScratch scratch;
    PlainControlView view;
    FilterModeControl control{state, view, scratch};

    const std::string& mode_label() const { return view.label(ControlLabel::mode); }
    const Taps& taps() const { return state.active_taps.installed(); }
    int32_t bar(ControlBar b) const { return view.bar_position(b); }
};

}  // namespace vortane::test
