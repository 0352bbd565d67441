// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/option_notes.h"

#include "dsp/stage_chain.h"
#include "receiver/receiver_options.h"

namespace vortane {

namespace {

// Looks for the option as typed, either alone or with "=value": for "--pitch" both "--pitch" and
// "--pitch=600" match, but "--pitchy" does not. The search ends at a bare "--", so a later
// argument that merely looks like an option is not counted.
bool given(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == name || a.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

bool cw_choice(FilterChoice c) { return c == FilterChoice::cw_preset || c == FilterChoice::cw_manual; }

}  // namespace

// What the user typed comes from args, what is in force from opts; a note needs both, so defaults
// the user never typed raise none.
std::vector<std::string> notes_for_options(const std::vector<std::string>& args, const ToolOptions& opts) {
    std::vector<std::string> notes;
    const bool cw = cw_choice(opts.filter.choice);
    const std::string other_mode = "with SSB or Bypass (the default)";
    // A stage the chain does not run in the mode chosen.
    for (const OptionRow& row : option_rows()) {
        if (row.kind != OptionKind::toggle || row.stage == StageId::count || !row.filter_option) continue;
        const std::string option = std::string("--") + row.name;
        if (given(args, option) && !StageChain::acts_in(row.stage, cw)) {
            notes.push_back(option + " has no effect " + (cw ? std::string("in CW") : other_mode) + ": " +
                            row.caption + " acts only " + (cw ? "outside CW" : "in CW"));
        }
    }
    const FilterChoice choice = opts.filter.choice;
    if ((choice == FilterChoice::bypass || choice == FilterChoice::start_up) && given(args, "--min-phase")) {
        notes.push_back("--min-phase has no effect with Bypass (the default): it shapes CW and SSB filters");
    }
    if (!cw) {
        if (given(args, "--sharp")) notes.push_back("--sharp has no effect " + other_mode + ": it sharpens CW filters");
        if (given(args, "--pitch")) notes.push_back("--pitch has no effect " + other_mode + ": it centres CW filters");
    }
    // A value of a stage that is off.
    for (const OptionRow& row : option_rows()) {
        if (row.set_stage == nullptr || row.stage == StageId::count) continue;
        const std::string option = std::string("--") + row.name;
        // A value is reported only when its stage is off. Each stage that gets past this line
        // needs a switch row, because the result of switch_of is used directly for the name.
        if (!given(args, option) || opts.stages.enabled(row.stage)) continue;
        notes.push_back(option + " has no effect without --" + switch_of(row.stage)->name);
    }
    return notes;
}

// With peaks {0.5, 300} and channel 1 filtered, 0.5 is below 2 and 300 reaches 64, so the text
// suggests --channel 2. With {0.5, 10} the result is empty, since 10 is too weak to count as
// sound.
std::string silent_channel_warning(const std::vector<double>& channel_peaks, int filtered_channel) {
    // Channel 0 would wrap to a huge index here, which the range test below rejects along with
    // numbers past the last channel.
    const size_t chosen = static_cast<size_t>(filtered_channel - 1);
    if (chosen >= channel_peaks.size() || channel_peaks[chosen] >= kSilentPeak) return {};
    size_t loudest = chosen;
    for (size_t c = 0; c < channel_peaks.size(); ++c) {
        if (channel_peaks[c] > channel_peaks[loudest]) loudest = c;
    }
    if (loudest == chosen || channel_peaks[loudest] < kSoundPeak) return {};
    const std::string other = std::to_string(loudest + 1);
    return "input channel " + std::to_string(filtered_channel) + ", the one filtered, is silent while channel " +
           other + " is not: choose it with --channel " + other;
}

}  // namespace vortane
