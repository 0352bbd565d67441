// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/cw_listener.h"

#include <string>

#include "control/tone_follow.h"

namespace vortane {

// Follows the filter block by block: a trusted tone moves the pitch when tracking is on, then the
// decoder's new characters go to the text stream. The constructor sets up the view's pitch and
// width before attaching the control, and only then applies sharp and minimum phase through it.
CwListener::CwListener(const ToolOptions& opts, ProcessingState& state, std::FILE* text)
    : state_(state), text_(text), track_(opts.track), control_(state, view_, scratch_) {
    // The view as the chosen filter left it, so a pitch change redesigns the same kind of band.
    view_.set_box_text(ControlBox::pitch, std::to_string(state.cw_pitch.load()));
    if (opts.filter.choice == FilterChoice::cw_manual) view_.set_bar_position(ControlBar::cw, opts.filter.width);
    view_.attach(&control_);
    if (opts.filter.sharp) control_.set_sharp(true);
    if (opts.filter.min_phase) control_.set_min_phase(true);
}

void CwListener::after_block(FilterPath& path, bool last) {
    CwTaps& taps = path.cw;
    const ToneEstimate tone = taps.tracker.estimate();
    if (track_ && tone.trusted) follow_tone(control_, view_, state_, tone.hz);
    locked_ = tone.trusted;
    if (locked_) tone_hz_ = tone.hz;
    if (!taps.decode.load()) return;

    // Comes before the loop, so that characters the decoder gives up at the end are still printed.
    if (last) taps.decoder.finish();
    bool wrote = false;
    char c = 0;
    while (taps.decoder.take(c)) {
        if (c == ' ') {
            // Leading, repeated and trailing spaces vanish: space, A, space, space, B, space
            // prints "A B".
            space_held_ = line_open_;
            continue;
        }
        if (space_held_) std::fputc(' ', text_);
        space_held_ = false;
        std::fputc(c, text_);
        ++characters_;
        wrote = true;
        line_open_ = true;
    }
    // Between transmissions the last speed measured is kept.
    if (taps.decoder.receiving() || last) wpm_ = taps.decoder.wpm();
    if (last && line_open_) std::fputc('\n', text_);
    if (wrote || last) std::fflush(text_);
}

}  // namespace vortane
