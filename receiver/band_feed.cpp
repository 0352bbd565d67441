// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/band_feed.h"

#include "receiver/engine.h"

namespace vortane {

// Drains the ring of band input into the analysis and gathers the marks the view draws. Switching
// on first empties the ring and resets the analysis, then raises band_on, so the flag goes up only
// once old input is gone. poll() reads the same ring through the same chunk_ buffer, while marks()
// only reads the shared state and the stages.
void BandFeed::set_on(bool on) {
    SignalPath& path = engine_.path;
    if (on && !path.band_on.load()) {
        // Whatever waited in the ring from an earlier run is old: drop it.
        while (path.band_input.read(chunk_.data(), chunk_.size()) > 0) {
        }
        analysis_.reset();
    }
    // Stored last, after the drain above. Calling with on while already on skips the drain and the
    // reset, so the running analysis carries on.
    path.band_on = on;
}

int32_t BandFeed::poll(const std::function<void(const float*)>& line) {
    int32_t lines = 0;
    size_t n = 0;
    while ((n = engine_.path.band_input.read(chunk_.data(), chunk_.size())) > 0)
        lines += analysis_.feed(chunk_.data(), n, line);
    return lines;
}

BandMarks BandFeed::marks(int32_t apf_width_hz) const {
    const ProcessingState& st = engine_.state;
    SignalPath& path = engine_.path;  // the stages' readers are not const; nothing here changes them
    BandMarks m;
    const int32_t mode = st.filter_mode.load();
    const bool cw = mode == mode_cw || mode == mode_cw_man;
    m.show_edges = mode != mode_bypass;
    m.edge_low = st.edge_low.load();
    m.edge_high = st.edge_high.load();
    if (cw) m.pitch = st.cw_pitch.load();
    // Outside CW this is the middle of the passband: edges 300 and 2700 give 1500.
    m.centre_hz = cw ? m.pitch : 0.5 * (m.edge_low + m.edge_high);
    if (path.stages.enabled(StageId::notch)) {
        for (const auto& hz : path.notch_marks) {
            if (hz.load() > 0) m.notches.push_back(hz.load());
        }
    }
    if (path.stages.enabled(StageId::auto_notch)) {
        for (int32_t i = 0; i < kMaxNotchMarks; ++i) {
            const int32_t hz = path.stages.auto_notch().notch_hz(i);
            if (hz > 0) m.tracked_notches.push_back(hz);
        }
    }
    // Being enabled is not enough: the mark appears only if acts_in() also accepts the current
    // mode.
    if (path.stages.enabled(StageId::apf) && StageChain::acts_in(StageId::apf, cw)) {
        m.apf = st.cw_pitch.load();
        m.apf_width = apf_width_hz;
    }
    if (cw && path.cw.track.load() && path.cw.tracker.locked()) m.tracked_tone = path.cw.tracker.tone_hz();
    m.spots = spots_;
    return m;
}

}  // namespace vortane
