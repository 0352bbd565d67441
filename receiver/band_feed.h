// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band view's side of the model: takes the input the audio thread handed
// over into the band analysis, and gathers the marks the view draws from the
// filter and the stages. User-interface thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "spectrum/band_analysis.h"
#include "spectrum/band_marks.h"

namespace vortane {

struct Engine;

class BandFeed {
public:
    explicit BandFeed(Engine& engine) : engine_(engine) {}

    // Starts or stops the hand-over; starting forgets what was analysed before.
    void set_on(bool on);
    void set_time_constant_ms(int32_t ms) { analysis_.set_time_constant(ms / 1000.0); }

    // Analyses what came since the last call; calls line for every new line
    // (kBandBins levels in dBFS). Returns the number of lines.
    int32_t poll(const std::function<void(const float* db)>& line);
    const float* latest() const { return analysis_.latest(); }

    // The marks as the filter and the stages stand now, with the signals
    // another part reported.
    BandMarks marks(int32_t apf_width_hz) const;
    void set_spots(std::vector<BandSignal> spots) { spots_ = std::move(spots); }

private:
    Engine& engine_;
    BandAnalysis analysis_;
    std::vector<float> chunk_ = std::vector<float>(4096);
    std::vector<BandSignal> spots_;
};

}  // namespace vortane
