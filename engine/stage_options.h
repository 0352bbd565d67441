// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stages' switches and values as the signal path takes them before the
// first block. What a user sees of them (names, ranges, captions, help, keys,
// and how each value is set on the chain) is in the receiver model's table of
// options, which both command lines and the window read.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/stage_chain.h"

namespace vortane {

// Manual notches: --notch HZ, repeatable.
inline constexpr int32_t kNotchMinHz = 100;
inline constexpr int32_t kNotchMaxHz = 4000;
inline constexpr int32_t kMaxNotches = ManualNotches::kMaxNotches;

// One value for a stage, with the setter that hands it to the chain.
struct StageValueSetting {
    void (*set)(StageChain&, int32_t);
    int32_t value;
};

// What a command line asked of the stages.
struct StageSettings {
    std::array<bool, kStageIds> on{};
    std::vector<StageValueSetting> values;  // every stage value, given or its default
    std::vector<int32_t> notches;           // Hz, in the order given; also switches Notch on

    bool enabled(StageId id) const { return on[static_cast<size_t>(id)]; }
};

// Sets the chain as asked, before the first block: values, notches, switches.
void apply_stage_settings(const StageSettings& settings, StageChain& chain);

}  // namespace vortane
