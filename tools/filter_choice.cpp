// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/filter_choice.h"

#include <string>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

// Moves the two SSB bars to low and high in an order that never crosses them
// on the way: a crossing would make the control snap both back.
void set_ssb_bars(PlainControlView& view, int32_t low, int32_t high) {
    if (low <= view.bar_position(ControlBar::ssb_high)) {
        view.set_bar_position(ControlBar::ssb_low, low);
        view.set_bar_position(ControlBar::ssb_high, high);
    } else {
        view.set_bar_position(ControlBar::ssb_high, high);
        view.set_bar_position(ControlBar::ssb_low, low);
    }
}

}  // namespace

void choose_filter(const FilterRequest& request, ProcessingState& state) {
    PlainControlView view;
    DesignScratch scratch;
    FilterModeControl control(state, view, scratch);
    view.attach(&control);

    control.start_up();
    control.set_sharp(request.sharp);
    control.set_min_phase(request.min_phase);
    view.set_box_text(ControlBox::pitch, std::to_string(request.pitch));

    switch (request.choice) {
        case FilterChoice::start_up:
            break;
        case FilterChoice::bypass:
            control.bypass();
            break;
        case FilterChoice::cw_preset:
            control.cw_preset(request.width);
            break;
        case FilterChoice::ssb_preset:
            control.ssb_preset(request.upper);
            break;
        case FilterChoice::cw_manual:
            view.set_bar_position(ControlBar::cw, request.width);
            control.enter_cw_manual();
            break;
        case FilterChoice::ssb_manual:
            set_ssb_bars(view, request.ssb_low, request.ssb_high);
            control.enter_ssb_manual();
            break;
    }

    // The bars clamp silently; the options were range-checked, so a mismatch
    // here means the two disagree about the ranges.
    const bool cw_ok = request.choice != FilterChoice::cw_manual ||
                       state.cw_width.load() == request.width;
    const bool ssb_ok = request.choice != FilterChoice::ssb_manual ||
                        (state.edge_low.load() == request.ssb_low &&
                         state.edge_high.load() == request.ssb_high);
    if (!cw_ok || !ssb_ok) throw usage_error("the requested manual filter is outside the window's range");
}

}  // namespace vortane
