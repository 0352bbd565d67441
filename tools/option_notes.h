// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notes for options that change nothing in the run as asked (a stage of
// another mode, a level of a stage that is off), and the warning for a chosen
// input channel that is silent while another is not: the run goes on as
// asked, but the user learns why the output may not be what was meant.
#include <string>
#include <vector>

#include "tools/filter_options.h"

namespace vortane {

// One line per option on the command line (args, as given) that has no
// effect with the filter and stages chosen in opts, without the program's
// name: "--apf has no effect with SSB or Bypass: ...".
std::vector<std::string> notes_for_options(const std::vector<std::string>& args, const ToolOptions& opts);

// The largest magnitude below which a channel counts as silent, and the one
// another channel must reach to count as carrying sound (16-bit scale).
inline constexpr double kSilentPeak = 2.0;
inline constexpr double kSoundPeak = 64.0;

// The warning (without the program's name) when the filtered channel
// (1-based) is silent and another is not, naming the loudest one and
// --channel; empty otherwise.
std::string silent_channel_warning(const std::vector<double>& channel_peaks, int filtered_channel);

}  // namespace vortane
