// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/plain_control_view.h"

#include <algorithm>

namespace vortane {

namespace {
// Stores label, bar and box values in arrays indexed by the enum values, and calls the attached
// control's handlers directly, before the setter returns. A program write to a bar raises its
// handler only if the stored position changes, while a user move raises it regardless. Program
// writes to boxes and labels raise nothing. Without an attached control, values are stored and no
// handler runs.
size_t index(ControlLabel l) { return static_cast<size_t>(l); }
size_t index(ControlBar b) { return static_cast<size_t>(b); }
size_t index(ControlBox b) { return static_cast<size_t>(b); }
}  // namespace

PlainControlView::PlainControlView()
    : labels_{"CW", "0000", "0000", "0000"}, bars_{500, 300, 3000}, boxes_{"600", "8"} {}

void PlainControlView::set_label(ControlLabel label, const std::string& text) {
    labels_[index(label)] = text;
    label_writes_.emplace_back(label, text);
}

int32_t PlainControlView::bar_position(ControlBar bar) const { return bars_[index(bar)]; }

void PlainControlView::set_bar_position(ControlBar bar, int32_t position) {
    const BarRange range = bar_range(bar);
    const int32_t clamped = std::clamp(position, range.min, range.max);
    // Compared after clamping, so asking for a position past the end where the bar already stands
    // raises nothing. This also ends the nesting when a handler writes back the position it was
    // called for.
    if (clamped == bars_[index(bar)]) return;
    // Stored before the handler runs, since a handler that reads bar_position must see the new
    // value.
    bars_[index(bar)] = clamped;
    raise_bar_change(bar);
}

std::string PlainControlView::box_text(ControlBox box) const { return boxes_[index(box)]; }

void PlainControlView::set_box_text(ControlBox box, const std::string& text) {
    boxes_[index(box)] = text;
}

void PlainControlView::user_move_bar(ControlBar bar, int32_t position) {
    const BarRange range = bar_range(bar);
    bars_[index(bar)] = std::clamp(position, range.min, range.max);
    raise_bar_change(bar);
}

void PlainControlView::user_edit_box(ControlBox box, const std::string& text) {
    boxes_[index(box)] = text;
    if (control_ == nullptr) return;
    if (box == ControlBox::pitch) {
        control_->pitch_changed();
    } else {
        control_->averaging_changed();
    }
}

const std::string& PlainControlView::label(ControlLabel label) const {
    return labels_[index(label)];
}

void PlainControlView::raise_bar_change(ControlBar bar) {
    if (control_ == nullptr) return;
    if (bar == ControlBar::cw) {
        control_->cw_bar_changed();
    } else {
        // The two bars other than cw share one handler, which isn't told which of them moved.
        control_->ssb_bar_changed();
    }
}

}  // namespace vortane
