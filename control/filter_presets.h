// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preset buttons in one list: the name the command lines and the kept
// settings use for each ("cw400"), what it chooses, and how to press it on the
// filter mode control. vortane --preset, vortane-filter --cw/--ssb and their
// --help read this list.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "control/filter_mode_control.h"

namespace vortane {

enum class PresetKind { cw, ssb, bypass };

struct FilterPreset {
    std::string_view name;  // "cw400", "ssb2400", "bypass"
    PresetKind kind;
    int32_t hz;  // cw: the width; ssb: the upper edge; bypass: 0
};

// As the window's buttons stand, left to right: the CW row, the SSB row, Bypass.
inline constexpr std::array<FilterPreset, 11> kFilterPresets{{
    {"cw50", PresetKind::cw, 50},
    {"cw100", PresetKind::cw, 100},
    {"cw200", PresetKind::cw, 200},
    {"cw400", PresetKind::cw, 400},
    {"cw800", PresetKind::cw, 800},
    {"ssb1600", PresetKind::ssb, 1600},
    {"ssb2000", PresetKind::ssb, 2000},
    {"ssb2400", PresetKind::ssb, 2400},
    {"ssb2800", PresetKind::ssb, 2800},
    {"ssb3200", PresetKind::ssb, 3200},
    {"bypass", PresetKind::bypass, 0},
}};

// The preset named name, or null.
const FilterPreset* filter_preset_named(std::string_view name);

// The values of one kind in the list's order: the CW widths, the SSB upper edges.
std::span<const int32_t> preset_values(PresetKind kind);

// "cw50 cw100 ... bypass", for messages and --help.
std::string preset_names();

// Presses the preset's button on the control.
void press_preset(FilterModeControl& control, const FilterPreset& preset);

}  // namespace vortane
