// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/option_notes.h"

#include <algorithm>

namespace vortane {

namespace {

bool given(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == name || a.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

bool cw_choice(FilterChoice c) { return c == FilterChoice::cw_preset || c == FilterChoice::cw_manual; }

}  // namespace

std::vector<std::string> notes_for_options(const std::vector<std::string>& args, const ToolOptions& opts) {
    std::vector<std::string> notes;
    const bool cw = cw_choice(opts.filter.choice);
    const std::string other_mode = "with SSB or Bypass (the default)";
    if (!cw) {
        if (given(args, "--apf")) {
            notes.push_back("--apf has no effect " + other_mode + ": the peaking filter sits on the CW pitch");
        }
        if (given(args, "--sharp")) notes.push_back("--sharp has no effect " + other_mode + ": it sharpens CW filters");
        if (given(args, "--pitch")) notes.push_back("--pitch has no effect " + other_mode + ": it centres CW filters");
    }
    if (cw || !given(args, "--apf")) {
        for (const char* level : {"--apf-gain", "--apf-width"}) {
            if (given(args, level) && !opts.stages.enabled(StageId::apf)) {
                notes.push_back(std::string(level) + " has no effect without --apf");
            }
        }
    }
    if (given(args, "--nr2-level") && !opts.stages.enabled(StageId::nr2)) notes.push_back("--nr2-level has no effect without --nr2");
    return notes;
}

std::string silent_channel_warning(const std::vector<double>& channel_peaks, int filtered_channel) {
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
