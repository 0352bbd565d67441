// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keyboard shortcuts for the filter buttons, Start, Stop, the DSP switches,
// Record and About, working anywhere in the window; each control's tooltip
// names its key.
#include <string_view>
#include <vector>

class TForm1;

namespace vortane {

struct Shortcut {
    std::string_view control;  // the control's object name
    const char* keys;          // in QKeySequence's portable text
};

// Every shortcut besides the filter buttons' own (those are in kFilterButtons).
const std::vector<Shortcut>& window_shortcuts();

// Adds the shortcuts of the controls the window has; a shortcut presses its
// control as a click does.
void add_shortcuts(TForm1& form);

}  // namespace vortane
