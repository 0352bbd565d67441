// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/radio_target.h"

#include <gtest/gtest.h>

#include "radio/radio_mode.h"

namespace vortane {
namespace {

TEST(RigctldAddress, ReadsHostAndPortOrExplainsWhyNot) {
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        int32_t port;
    } cases[] = {
        {"localhost", "localhost", 4532},
        {"shack.local:4533", "shack.local", 4533},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"[::1]:4540", "::1", 4540},
        {"[::1]", "::1", 4532},
        {"host:", nullptr, 0},
        {":4532", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:45x", nullptr, 0},
        {"::1:4532", nullptr, 0},
        {"[::1", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        RadioTarget target;
        target.host = "before";
        const std::string problem = read_rigctld_address(c.text, target);
        if (c.host == nullptr) {
            EXPECT_FALSE(problem.empty()) << c.text;
            EXPECT_EQ(target.host, "before") << c.text;
        } else {
            EXPECT_EQ(problem, "") << c.text;
            EXPECT_EQ(target.host, c.host) << c.text;
            EXPECT_EQ(target.net_port, c.port) << c.text;
        }
    }
}

TEST(RigctldAddress, WrittenBackAsHamlibReadsIt) {
    RadioTarget t;
    t.kind = RadioTarget::rigctld;
    ASSERT_EQ(read_rigctld_address("[fe80::1]:4533", t), "");
    EXPECT_EQ(t.address(), "[fe80::1]:4533");
    EXPECT_EQ(t.describe(), "rigctld [fe80::1]:4533");
}

// The tone a signal makes in each mode, written as a receiver does it: the
// upper modes hear RF minus the dial, the lower ones the dial minus RF, and
// in the CW modes the dial shows the RF heard at the radio's CW pitch.
double heard(RadioMode mode, double rf, int64_t dial, double cw_offset) {
    switch (mode) {
        case RadioMode::usb: return rf - dial;
        case RadioMode::lsb: return dial - rf;
        case RadioMode::cw: return rf - dial + cw_offset;
        case RadioMode::cw_r: return dial - rf + cw_offset;
        default: return 0;
    }
}

TEST(ZeroBeatDial, PutsTheToneOnThePitchInEverySidebandMode) {
    const double rf = 7'030'123.0;
    for (const RadioMode mode : {RadioMode::cw, RadioMode::cw_r, RadioMode::usb, RadioMode::lsb}) {
        for (const double pitch : {400.0, 600.0, 850.0}) {
            for (const int64_t dial_off : {-140, -7, 0, 55, 133}) {
                const double cw_offset = 700.0;  // the radio's own pitch need not be ours
                const bool cw = mode == RadioMode::cw || mode == RadioMode::cw_r;
                const int32_t s = audio_to_rf_sign(mode);
                // A dial where the signal is heard near the pitch.
                const int64_t dial =
                    static_cast<int64_t>(rf) - s * static_cast<int64_t>(pitch - (cw ? cw_offset : 0)) + dial_off;
                const double tone = heard(mode, rf, dial, cw_offset);
                const auto next = dial_for_tone(mode, dial, tone, pitch);
                ASSERT_TRUE(next.has_value());
                EXPECT_NEAR(heard(mode, rf, *next, cw_offset), pitch, 0.5)
                    << radio_mode_name(mode) << " pitch " << pitch << " offset " << dial_off;
                EXPECT_NEAR(*rf_of_tone(mode, dial, tone, cw ? cw_offset : 0.0), rf, 1e-6);
            }
        }
    }
    EXPECT_FALSE(dial_for_tone(RadioMode::am, 7'030'000, 650, 600).has_value());
    EXPECT_FALSE(dial_for_tone(RadioMode::fm, 7'030'000, 650, 600).has_value());
    EXPECT_FALSE(dial_for_tone(RadioMode::none, 7'030'000, 650, 600).has_value());
}

}  // namespace
}  // namespace vortane
