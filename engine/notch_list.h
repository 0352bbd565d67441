// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manual notches the user placed, in the order placed: a right click on
// the spectrum removes the notch near it or places a new one (up to four).
// Each change is handed to the notch stage and to the spectrum's marks.
#include <cstdint>
#include <vector>

namespace vortane {

struct SignalPath;

class NotchList {
public:
    static constexpr int kMaxNotches = 4;
    static constexpr int32_t kGrabHz = 30;  // a click this close to a notch removes it

    explicit NotchList(SignalPath& path) : path_(path) {}

    // Removes the notch within kGrabHz of hz, or places one at hz. False when
    // nothing changed (four already placed).
    bool toggle(int32_t hz);
    // Places a notch; false when four are placed.
    bool add(int32_t hz);
    const std::vector<int32_t>& hz() const { return notches_; }

    // Whether the spectrum marks them (while the Notch switch is on).
    void set_shown(bool shown);

private:
    void publish();

    SignalPath& path_;
    std::vector<int32_t> notches_;
    bool shown_ = false;
};

}  // namespace vortane
