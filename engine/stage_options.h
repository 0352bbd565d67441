// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stages' switches and values as the signal path takes them: which
// switch a value belongs to, its range and default (the stage class's
// constants) and how it is set on the chain. What a user sees of them (names,
// captions, help, keys) is in the receiver model's table of options, which
// both command lines and the window read.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/stage_chain.h"

namespace vortane {

// A switch of a stage: --NAME on the command lines (when `flag`), CAPTION on
// its check box (ck_NAME, dashes as underscores).
struct StageSwitchRow {
    StageId id;
    const char* name;
    bool flag;            // false: no option of its own (Notch comes on with --notch)
    const char* caption;  // the check box's text
    const char* help;     // one line: the --help text and the tooltip
};

enum class StageValue : int32_t { nb_level, nr2_level, apf_gain, apf_width, volume, count };
inline constexpr int32_t kStageValues = static_cast<int32_t>(StageValue::count);

// A value a stage takes: --OPTION ARG on the command lines, a slider in the
// panel (tb_ and the option, "-level" left out and dashes as underscores).
struct StageValueRow {
    StageValue id;
    StageId owner;        // the switch it belongs to; StageId::count: none (a label of its own)
    const char* option;   // without the dashes
    const char* caption;  // the label of a value without a switch; else ""

    const char* arg;      // the value's name in --help
    const char* unit;     // "" for a plain number
    int32_t min;
    int32_t max;
    int32_t fallback;     // the default
    const char* help;
    void (*apply)(StageChain&, int32_t);
};

// Manual notches: --notch HZ, repeatable.
inline constexpr int32_t kNotchMinHz = 100;
inline constexpr int32_t kNotchMaxHz = 4000;
inline constexpr int32_t kMaxNotches = ManualNotches::kMaxNotches;

std::span<const StageSwitchRow> stage_switch_rows();
std::span<const StageValueRow> stage_value_rows();
const StageSwitchRow& switch_row(StageId id);
const StageValueRow& value_row(StageValue id);

// What a command line asked of the stages.
struct StageSettings {
    std::array<bool, kStageIds> on{};
    std::array<std::optional<int32_t>, kStageValues> value{};
    std::vector<int32_t> notches;  // Hz, in the order given; also switches Notch on

    bool enabled(StageId id) const { return on[static_cast<size_t>(id)]; }
    std::optional<int32_t> get(StageValue id) const { return value[static_cast<size_t>(id)]; }
};

// Sets the chain as asked, before the first block: values, notches, switches.
void apply_stage_settings(const StageSettings& settings, StageChain& chain);

}  // namespace vortane
