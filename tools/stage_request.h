// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise-fighting stages a recording goes through, as named on the command
// line, and how they are set on the signal path: the same stages, in the same
// order, as the window's DSP panel.
#include <cstdint>
#include <vector>

namespace vortane {

struct FilterPath;

struct StageRequest {
    std::vector<int32_t> notches;  // Hz, up to 4
    bool auto_notch = false;       // in CW clear of the pitch
    bool nr2 = false;
    int32_t nr2_level = 20;        // dB of noise suppression, 5..40
    bool apf = false;              // CW choices only
    int32_t apf_gain = 9;          // dB, 6..12
    int32_t apf_width = 80;        // Hz, 50..100
};

// Switches the stages on the path as requested (before the first block).
void apply_stages(const StageRequest& request, FilterPath& path);

}  // namespace vortane
