// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/progress_bar.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vortane {

namespace {
constexpr int kBarWidth = 40;
}

// A total of zero also disables the bar, since update divides by it. The upper limit keeps done *
// 100 from overflowing while done stays within total.
ProgressBar::ProgressBar(std::FILE* stream, int64_t total, bool enabled)
    // A length libsndfile does not know comes as the largest count: no bar then.
    : stream_(stream),
      total_(total),
      enabled_(enabled && total > 0 && total < std::numeric_limits<int64_t>::max() / 100) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::update(int64_t done) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total_, 0, 100));
    if (percent == shown_) return;
    shown_ = percent;
    // Integer division rounds down: 33 % fills 13 of the 40 places.
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
    std::fprintf(stream_, "\rfiltering [%s] %3d%%", bar.c_str(), percent);
    std::fflush(stream_);
}

// Overwrites 60 columns, enough for the 57 that update draws. Resetting shown_ makes a second
// clear do nothing and lets the next update draw again, even at the same percentage.
void ProgressBar::clear() {
    if (!enabled_ || shown_ < 0) return;
    std::fprintf(stream_, "\r%*s\r", kBarWidth + 20, "");
    std::fflush(stream_);
    shown_ = -1;
}

}  // namespace vortane
