// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/notch_list.h"

#include <algorithm>
#include <cstdlib>

#include "engine/signal_path.h"

namespace vortane {

// Keeps the placed notches in a small vector and, after each change, pushes the whole list to the
// filter stage and the spectrum marks.
bool NotchList::add(int32_t hz) {
    if (static_cast<int>(notches_.size()) >= kMaxNotches) return false;
    notches_.push_back(hz);
    publish();
    return true;
}

bool NotchList::toggle(int32_t hz) {
    // The limit is inclusive and the earliest placed match wins: with one notch at 700, a click at
    // 730 removes it and one at 731 places another.
    const auto near =
        std::find_if(notches_.begin(), notches_.end(), [hz](int32_t n) { return std::abs(n - hz) <= kGrabHz; });
    if (near == notches_.end()) return add(hz);
    notches_.erase(near);
    publish();
    return true;
}

void NotchList::set_shown(bool shown) {
    shown_ = shown;
    publish();
}

void NotchList::publish() {
    path_.stages.manual_notches().set_notches(notches_.data(), static_cast<int>(notches_.size()));
    // Slots past the list get 0, which clears a removed notch's mark. Hiding the marks leaves the
    // stage's notches as they are.
    for (size_t i = 0; i < path_.notch_marks.size(); ++i) {
        path_.notch_marks[i] = shown_ && i < notches_.size() ? notches_[i] : 0;
    }
}

}  // namespace vortane
