// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls of the filter panel held in memory, without a window: labels,
// track bar positions and box texts. Behaves as the window's controls do (a
// bar set from the program clamps and, when it moves, runs its change handler
// at once, nested), so the file tool and the tests drive FilterModeControl
// exactly as the window does.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "control/filter_mode_control.h"

namespace vortane {

class PlainControlView : public FilterControlView {
public:
    // Starts with the window's initial texts and positions: mode label "CW",
    // readouts "0000", bars 500 / 300 / 3000, boxes "600" and "8".
    PlainControlView();

    // The control whose handlers bar changes and user edits raise (none: no events).
    void attach(FilterModeControl* control) { control_ = control; }

    // FilterControlView
    void set_label(ControlLabel label, const std::string& text) override;
    int32_t bar_position(ControlBar bar) const override;
    void set_bar_position(ControlBar bar, int32_t position) override;
    std::string box_text(ControlBox box) const override;
    void set_box_text(ControlBox box, const std::string& text) override;

    // What a user does: a bar moved (or dragged and released) to a position,
    // which always raises its change handler, even when it ends where it was;
    // a box edited or a list item picked, which raises the box's handler.
    void user_move_bar(ControlBar bar, int32_t position);
    void user_edit_box(ControlBox box, const std::string& text);

    const std::string& label(ControlLabel label) const;
    // Every label write in order, for checking what was shown in between.
    const std::vector<std::pair<ControlLabel, std::string>>& label_writes() const {
        return label_writes_;
    }
    void clear_label_writes() { label_writes_.clear(); }

private:
    void raise_bar_change(ControlBar bar);

    FilterModeControl* control_ = nullptr;
    std::array<std::string, 4> labels_;
    std::array<int32_t, 3> bars_;
    std::array<std::string, 2> boxes_;
    std::vector<std::pair<ControlLabel, std::string>> label_writes_;
};

}  // namespace vortane
