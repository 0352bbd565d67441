// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line progress bar on a terminal, redrawn in place with a carriage
// return and only when the shown percentage changes.
#include <cstdint>
#include <cstdio>

namespace vortane {

// Files shorter than this many seconds finish too fast to need a bar.
inline constexpr double kProgressMinSeconds = 30.0;

class ProgressBar {
public:
    // Shows nothing unless enabled; total is the work for 100 %.
    ProgressBar(std::FILE* stream, int64_t total, bool enabled);
    ~ProgressBar();  // clears the line if the bar was drawn

    void update(int64_t done);
    void clear();

private:
    std::FILE* stream_;
    int64_t total_;
    bool enabled_;
    int shown_ = -1;  // percentage on screen, -1 before the first drawing
};

}  // namespace vortane
