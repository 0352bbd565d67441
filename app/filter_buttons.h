// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter buttons in one table: where each stands, its caption, the name
// the command line and the saved settings use for it, its handler and its
// keyboard shortcut. The window builds, wires and marks them from it.
#include <array>
#include <string_view>

class QGroupBox;
class QPushButton;
class TForm1;

namespace vortane {

struct FilterButton {
    QPushButton* TForm1::*member;
    const char* object_name;
    QGroupBox* TForm1::*parent;
    int left, top, width;
    const char* caption;
    std::string_view name;  // "cw400", "bypass", "cw_man" …
    void (TForm1::*handler)();
    const char* shortcut;   // in QKeySequence's portable text
};

// In the order the window creates them: the presets and the two manual
// buttons of the filter group, then Bypass beside Start and Stop.
extern const std::array<FilterButton, 13> kFilterButtons;

// The row named name, or null.
const FilterButton* filter_button_named(std::string_view name);

}  // namespace vortane
