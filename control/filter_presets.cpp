// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/filter_presets.h"

#include <algorithm>

namespace vortane {

namespace {

// Answers questions about kFilterPresets and presses its entries on the control. The table is
// searched or walked in its own order, so a preset added there shows up in the lookups and the
// name list by itself. The value lists per kind are built at compile time from the same table, and
// preset_values hands out views of them.
template <PresetKind kind>
constexpr auto values_of() {
    // Counted in a pass of its own because the array's size must be a constant; for cw it is 5,
    // from cw50 to cw800.
    constexpr size_t count = std::count_if(kFilterPresets.begin(), kFilterPresets.end(),
                                           [](const FilterPreset& p) { return p.kind == kind; });
    std::array<int32_t, count> values{};
    size_t i = 0;
    for (const FilterPreset& p : kFilterPresets) {
        if (p.kind == kind) values[i++] = p.hz;
    }
    return values;
}

constexpr auto kCwWidths = values_of<PresetKind::cw>();
constexpr auto kSsbUppers = values_of<PresetKind::ssb>();

}  // namespace

const FilterPreset* filter_preset_named(std::string_view name) {
    const auto it = std::find_if(kFilterPresets.begin(), kFilterPresets.end(),
                                 [name](const FilterPreset& p) { return p.name == name; });
    // Points into the constant table, so it stays valid for the whole run and must not be freed.
    return it == kFilterPresets.end() ? nullptr : &*it;
}

std::span<const int32_t> preset_values(PresetKind kind) {
    switch (kind) {
        case PresetKind::cw: return kCwWidths;
        case PresetKind::ssb: return kSsbUppers;
        case PresetKind::bypass: break;
    }
    // Bypass has no values to choose from and gives an empty span.
    return {};
}

std::string preset_names() {
    std::string names;
    for (const FilterPreset& p : kFilterPresets) {
        if (!names.empty()) names += ' ';
        names += p.name;
    }
    return names;
}

void press_preset(FilterModeControl& control, const FilterPreset& preset) {
    switch (preset.kind) {
        case PresetKind::cw: control.cw_preset(preset.hz); break;
        case PresetKind::ssb: control.ssb_preset(preset.hz); break;
        case PresetKind::bypass: control.bypass(); break;
    }
}

}  // namespace vortane
