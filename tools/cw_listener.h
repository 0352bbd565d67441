// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vortane-filter's side of --track and --decode: after each block it moves the
// pitch onto the tracked tone (through the same mode control as the window)
// and prints the characters the decoder has found.
#include <cstdio>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "engine/signal_path.h"
#include "tools/filter_options.h"

namespace vortane {

class CwListener {
public:
    // state holds the filter chosen from opts.filter; text gets the decoded
    // characters.
    CwListener(const ToolOptions& opts, ProcessingState& state, std::FILE* text);

    void after_block(FilterPath& path, bool last);

    int64_t characters() const { return characters_; }
    double wpm() const { return wpm_; }
    bool tone_locked() const { return locked_; }
    double tone_hz() const { return tone_hz_; }

private:
    ProcessingState& state_;
    std::FILE* text_;
    bool track_;
    PlainControlView view_;
    DesignScratch scratch_;
    FilterModeControl control_;
    int64_t characters_ = 0;
    bool line_open_ = false;
    bool space_held_ = false;  // a word space, printed only before the next character
    double wpm_ = 0.0;
    bool locked_ = false;
    double tone_hz_ = 0.0;
};

}  // namespace vortane
