// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pure DSP stage (process, reset) with an on/off switch that fades: the
// stage's own settings stay reachable through it. A stage that leaves fully
// off starts again from a cleared state.
#include <cstdint>

#include "dsp/stage_fade.h"

namespace vortane {

template <typename Dsp>
class FadedStage : public Dsp {
public:
    using Dsp::Dsp;

    // Any thread.
    void set_enabled(bool on) { fade_.set_enabled(on); }
    bool enabled() const { return fade_.enabled(); }

    // Audio thread.
    bool active() const { return fade_.active(); }
    void process(double* samples, int32_t count) {
        fade_.run(
            samples, count, [this](double* s, int32_t n) { Dsp::process(s, n); }, [this] { Dsp::reset(); });
    }
    void reset() {
        Dsp::reset();
        fade_.settle();
    }

private:
    StageFade fade_;
};

}  // namespace vortane
