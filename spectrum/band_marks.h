// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the band view marks on its spectrum: the pass band, the pitch, the
// notches, the peaking filter, the tracked tone and signals that other parts
// (a skimmer) report. Frequencies in Hz; 0 or an empty list: none.
#include <cstdint>
#include <string>
#include <vector>

namespace vortane {

struct BandSignal {
    double hz = 0.0;
    std::string label;  // e.g. a call sign or a speed; may be empty
};

struct BandMarks {
    bool show_edges = false;  // false in Bypass
    int32_t edge_low = 0;
    int32_t edge_high = 0;
    int32_t pitch = 0;        // in the CW modes
    double centre_hz = 0.0;   // where the span centres: the pitch, else the pass band's middle
    std::vector<int32_t> notches;          // manual, while Notch is on
    std::vector<int32_t> tracked_notches;  // while Auto notch is on
    int32_t apf = 0;                       // the peaking filter's centre while it acts
    int32_t apf_width = 0;
    double tracked_tone = 0.0;             // while Track holds a tone
    std::vector<BandSignal> spots;  // signals another part reported (a skimmer)
};

}  // namespace vortane
