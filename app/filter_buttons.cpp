// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/filter_buttons.h"

#include <algorithm>

#include "app/main_window.h"

namespace vortane {

// A constant table ties each filter button to the window's member pointers for its widget, group
// and click handler, so the window can loop over rows, and a search by name leads from a filter
// back to its row. Positions are relative to the group, not to the window. The window makes the
// filter group's buttons in row order and takes Bypass with back(), so Bypass has to stay last.
const std::array<FilterButton, 13> kFilterButtons{{
    {&TForm1::cw800_button, "Button4", &TForm1::filters_group, 440, 24, 89, "CW 800", "cw800", &TForm1::Button4Click, "Ctrl+5"},
    {&TForm1::cw400_button, "Button5", &TForm1::filters_group, 336, 24, 89, "CW 400", "cw400", &TForm1::Button5Click, "Ctrl+4"},
    {&TForm1::cw200_button, "Button6", &TForm1::filters_group, 232, 24, 89, "CW 200", "cw200", &TForm1::Button6Click, "Ctrl+3"},
    {&TForm1::cw100_button, "Button7", &TForm1::filters_group, 128, 24, 89, "CW 100", "cw100", &TForm1::Button7Click, "Ctrl+2"},
    {&TForm1::cw50_button, "Button13", &TForm1::filters_group, 16, 24, 89, "CW 50", "cw50", &TForm1::Button13Click,
     "Ctrl+1"},
    {&TForm1::ssb1600_button, "Button9", &TForm1::filters_group, 16, 72, 89, "SSB 1600", "ssb1600", &TForm1::Button9Click,
     "Ctrl+6"},
    {&TForm1::ssb2000_button, "Button10", &TForm1::filters_group, 128, 72, 89, "SSB 2000", "ssb2000", &TForm1::Button10Click,
     "Ctrl+7"},
    {&TForm1::ssb2400_button, "Button11", &TForm1::filters_group, 232, 72, 89, "SSB 2400", "ssb2400", &TForm1::Button11Click,
     "Ctrl+8"},
    {&TForm1::ssb2800_button, "Button12", &TForm1::filters_group, 336, 72, 89, "SSB 2800", "ssb2800", &TForm1::Button12Click,
     "Ctrl+9"},
    {&TForm1::ssb3200_button, "Button14", &TForm1::filters_group, 440, 72, 89, "SSB 3200", "ssb3200", &TForm1::Button14Click,
     "Ctrl+0"},
    {&TForm1::cw_manual_button, "Button15", &TForm1::filters_group, 544, 24, 89, "CW_Man ", "cw_man", &TForm1::Button15Click,
     "Ctrl+M"},
    {&TForm1::ssb_manual_button, "Button16", &TForm1::filters_group, 544, 72, 89, "SSB_Man", "ssb_man", &TForm1::Button16Click,
     "Ctrl+Shift+M"},
    {&TForm1::bypass_button, "Button8", &TForm1::stream_group, 248, 16, 83, "Bypass", "bypass", &TForm1::Button8Click,
     "Ctrl+B"},
}};

// Case and spaces count in the comparison: "cw_man" is found, the caption "CW_Man " is not. The
// pointer leads into the table, so it stays valid for the whole run and is not to be deleted.
const FilterButton* filter_button_named(std::string_view name) {
    const auto it = std::find_if(kFilterButtons.begin(), kFilterButtons.end(),
                                 [name](const FilterButton& b) { return b.name == name; });
    return it == kFilterButtons.end() ? nullptr : &*it;
}

}  // namespace vortane
