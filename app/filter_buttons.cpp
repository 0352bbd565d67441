// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/filter_buttons.h"

#include <algorithm>

#include "app/main_window.h"

namespace vortane {

const std::array<FilterButton, 13> kFilterButtons{{
    {&TForm1::Button4, "Button4", &TForm1::GroupBox3, 440, 24, 89, "CW 800", "cw800", &TForm1::Button4Click, "Ctrl+5"},
    {&TForm1::Button5, "Button5", &TForm1::GroupBox3, 336, 24, 89, "CW 400", "cw400", &TForm1::Button5Click, "Ctrl+4"},
    {&TForm1::Button6, "Button6", &TForm1::GroupBox3, 232, 24, 89, "CW 200", "cw200", &TForm1::Button6Click, "Ctrl+3"},
    {&TForm1::Button7, "Button7", &TForm1::GroupBox3, 128, 24, 89, "CW 100", "cw100", &TForm1::Button7Click, "Ctrl+2"},
    {&TForm1::Button13, "Button13", &TForm1::GroupBox3, 16, 24, 89, "CW 50", "cw50", &TForm1::Button13Click,
     "Ctrl+1"},
    {&TForm1::Button9, "Button9", &TForm1::GroupBox3, 16, 72, 89, "SSB 1600", "ssb1600", &TForm1::Button9Click,
     "Ctrl+6"},
    {&TForm1::Button10, "Button10", &TForm1::GroupBox3, 128, 72, 89, "SSB 2000", "ssb2000", &TForm1::Button10Click,
     "Ctrl+7"},
    {&TForm1::Button11, "Button11", &TForm1::GroupBox3, 232, 72, 89, "SSB 2400", "ssb2400", &TForm1::Button11Click,
     "Ctrl+8"},
    {&TForm1::Button12, "Button12", &TForm1::GroupBox3, 336, 72, 89, "SSB 2800", "ssb2800", &TForm1::Button12Click,
     "Ctrl+9"},
    {&TForm1::Button14, "Button14", &TForm1::GroupBox3, 440, 72, 89, "SSB 3200", "ssb3200", &TForm1::Button14Click,
     "Ctrl+0"},
    {&TForm1::Button15, "Button15", &TForm1::GroupBox3, 544, 24, 89, "CW_Man ", "cw_man", &TForm1::Button15Click,
     "Ctrl+M"},
    {&TForm1::Button16, "Button16", &TForm1::GroupBox3, 544, 72, 89, "SSB_Man", "ssb_man", &TForm1::Button16Click,
     "Ctrl+Shift+M"},
    {&TForm1::Button8, "Button8", &TForm1::GroupBox1, 248, 16, 83, "Bypass", "bypass", &TForm1::Button8Click,
     "Ctrl+B"},
}};

const FilterButton* filter_button_named(std::string_view name) {
    const auto it = std::find_if(kFilterButtons.begin(), kFilterButtons.end(),
                                 [name](const FilterButton& b) { return b.name == name; });
    return it == kFilterButtons.end() ? nullptr : &*it;
}

}  // namespace vortane
