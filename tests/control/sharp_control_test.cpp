// SPDX-License-Identifier: GPL-3.0-or-later
// Sharp on the filter mode control: which actions get sharp sets, the widths
// of the sets every CW preset installs (measured from the installed taps), and
// that Sharp off leaves every set exactly as the 200-tap design gives it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "tests/control/panel_fixture.h"
#include "dsp/band_measure.h"
#include "dsp/fir_design.h"
#include "dsp/sharp_design.h"

namespace vortane {
namespace {

using test::Panel;

using Band = std::pair<double, double>;

// Builds the expected tap sets straight from the design functions, hamming() for the 200-tap
// design and sharp() for the sharp one, and compares them with what the control installs in a
// fresh Panel. Actions go in through the control or the view, and results are read back from the
// panel's state. Set comparisons are exact, so the band given to a helper must equal the edges the
// control works out, including its integer rounding and its clamping.
Taps hamming(Band band) {
    DesignScratch scratch;
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, band.first, band.second, scratch);
    return taps;
}

// The array is not cleared first as in hamming(), so the exact comparisons rely on the design
// writing every element.
Taps sharp(Band band) {
    Taps taps;
    design_sharp_bandpass(taps, band.first, band.second);
    return taps;
}

TEST(SharpControl, EveryCwPresetGetsItsNamedWidthAndAClearStopBand) {
    for (int32_t pitch : {600, 1500}) {
        for (int32_t width : {800, 400, 200, 100, 50}) {
            Panel p;
            p.control.set_sharp(true);
            // The pitch must be in its box before the preset is pressed, because the band is
            // centred on it: 1500 with width 200 gives 1400 to 1600.
            p.view.set_box_text(ControlBox::pitch, std::to_string(pitch));
            p.control.cw_preset(width);
            EXPECT_EQ(p.state.cw_width, width);  // the x5 rule follows the named width, as without Sharp
            const FrequencyResponse r = frequency_response(p.taps().data(), p.taps().size(), 0.1);
            const BandEdges e = band_edges(r);
            EXPECT_NEAR(e.width_6db(), width, 0.1 * width) << pitch << " / " << width;
            EXPECT_NEAR((e.low_6db + e.high_6db) / 2, pitch, 0.5) << pitch << " / " << width;
            EXPECT_LE(e.width_60db(), 2.2 * width) << pitch << " / " << width;
            // At pitch 600 and width 800 the lower limit is 600 - 880 = -280 Hz, so only the upper
            // side has a stop band to measure.
            EXPECT_LE(stop_band_db(r, pitch - 1.1 * width, pitch + 1.1 * width), -60.0) << pitch << " / " << width;
            EXPECT_EQ(p.state.design_taps, p.taps());
        }
    }
}

struct Case {
    const char* name;
    std::function<void(Panel&)> act;  // with Sharp on
    Taps expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages,
// where it would otherwise dump the raw bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SharpActions : public testing::TestWithParam<Case> {};

TEST_P(SharpActions, InstallTheRightSet) {
    Panel p;
    p.control.set_sharp(true);
    GetParam().act(p);
    EXPECT_EQ(p.taps(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, SharpActions,
    testing::Values(
        Case{"CW preset", [](Panel& p) { p.control.cw_preset(100); }, sharp({550, 650})},
        Case{"CW manual with the bar at 500", [](Panel& p) { p.control.enter_cw_manual(); }, sharp({350, 850})},
        Case{"CW manual bar moved to 37", [](Panel& p) {
                 p.control.enter_cw_manual();
                 // Half of 37 is 18 in integer arithmetic, so the expected band is 600 - 18 to 600
                 // + 18, which is 36 Hz wide and not 37.
                 p.view.user_move_bar(ControlBar::cw, 37);
             }, sharp({582, 618})},
        Case{"pitch typed in CW", [](Panel& p) {
                 p.control.cw_preset(50);
                 // No button follows this edit, so the edit alone has to bring about the redesign
                 // around 700.
                 p.view.user_edit_box(ControlBox::pitch, "700");
             }, sharp({675, 725})},
        Case{"click tuning in CW", [](Panel& p) {
                 p.control.cw_preset(50);
                 p.control.click_tune(80);
             }, sharp({775, 825})},
        Case{"CW band clamped at the design floor", [](Panel& p) {
                 p.view.set_box_text(ControlBox::pitch, "120");
                 // 120 - 200 = -80 is raised to 100, while the upper edge stays at 120 + 200 =
                 // 320, so the band is no longer centred on the pitch.
                 p.control.cw_preset(400);
             }, sharp({100, 320})},
        Case{"SSB preset keeps 200 taps", [](Panel& p) { p.control.ssb_preset(2400); }, hamming({300, 2400})},
        Case{"SSB manual keeps 200 taps", [](Panel& p) { p.control.enter_ssb_manual(); }, hamming({300, 3000})},
        Case{"Bypass from sharp CW keeps 200 taps", [](Panel& p) {
                 p.control.cw_preset(50);
                 p.control.bypass();
             }, hamming({100, 4000})},
        Case{"start-up set untouched by switching on", [](Panel&) {}, hamming({100, 4000})}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique,
        // so two cases may not differ in punctuation alone.
        for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });

TEST(SharpControl, SwitchingInCwModeRedesignsAtOnceAndBackGivesTheSame200Taps) {
    Panel p;
    p.control.cw_preset(50);
    // Taken by value, since taps() returns a reference into the panel's state and the check after
    // switching back needs the set as it is now.
    const Taps plain = p.taps();
    ASSERT_EQ(plain, hamming({575, 625}));
    EXPECT_FALSE(p.control.sharp());

    p.control.set_sharp(true);
    EXPECT_EQ(p.taps(), sharp({575, 625}));
    EXPECT_EQ(p.state.cw_width, 50);
    EXPECT_EQ(p.state.filter_mode, mode_cw);
    EXPECT_EQ(p.state.edge_low, 575);
    EXPECT_EQ(p.state.edge_high, 625);

    p.control.set_sharp(false);
    EXPECT_EQ(p.taps(), plain);
    EXPECT_EQ(p.state.design_taps, plain);

    p.control.enter_cw_manual();
    p.control.set_sharp(true);
    EXPECT_EQ(p.taps(), sharp({350, 850}));
}

TEST(SharpControl, SwitchingOutsideCwModesChangesNoSetUntilACwButton) {
    Panel p;
    p.control.ssb_preset(2000);
    const Taps ssb = p.taps();
    p.control.set_sharp(true);
    EXPECT_EQ(p.taps(), ssb);
    p.control.bypass();
    p.control.set_sharp(false);
    p.control.set_sharp(true);
    EXPECT_EQ(p.taps(), hamming({100, 4000}));
    p.control.cw_preset(200);
    EXPECT_EQ(p.taps(), sharp({500, 700}));
}

}  // namespace
}  // namespace vortane
