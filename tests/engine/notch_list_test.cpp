// SPDX-License-Identifier: GPL-3.0-or-later
// The manual notch list: clicks place and remove notches, at most four, and
// every change reaches the notch stage and, while shown, the spectrum's marks.
#include "engine/notch_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/signal_path.h"

namespace vortane {
namespace {

std::vector<int32_t> marks(const SignalPath& path) {
    std::vector<int32_t> out;
    for (const auto& m : path.notch_marks) out.push_back(m.load());
    return out;
}

TEST(NotchList, ClicksPlaceAndRemoveUpToFourAndTheMarksFollow) {
    ProcessingState state;
    auto path = std::make_unique<SignalPath>(state);
    NotchList list(*path);

    struct Step {
        int32_t click;
        bool changed;
        std::vector<int32_t> after;
    };
    const Step steps[] = {
        {1000, true, {1000}},
        {1500, true, {1000, 1500}},
        {1029, true, {1500}},            // within 30 Hz of 1000: removed
        {700, true, {1500, 700}},
        {2000, true, {1500, 700, 2000}},
        {2500, true, {1500, 700, 2000, 2500}},
        {3000, false, {1500, 700, 2000, 2500}},  // a fifth is refused
        {1530, true, {700, 2000, 2500}},          // 30 Hz from 1500: removed, even with four placed
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.toggle(s.click), s.changed) << s.click;
        EXPECT_EQ(list.hz(), s.after) << s.click;
    }
    EXPECT_EQ(marks(*path), (std::vector<int32_t>{0, 0, 0, 0}));  // not shown while Notch is off
    list.set_shown(true);
    EXPECT_EQ(marks(*path), (std::vector<int32_t>{700, 2000, 2500, 0}));
    EXPECT_TRUE(list.toggle(690));
    EXPECT_EQ(marks(*path), (std::vector<int32_t>{2000, 2500, 0, 0}));
    list.set_shown(false);
    EXPECT_EQ(marks(*path), (std::vector<int32_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vortane
