// SPDX-License-Identifier: GPL-3.0-or-later
// Min phase on the filter mode control: every CW and SSB preset, Sharp or
// not, against dB masks drawn from its linear-phase design (pass band, stop
// band) and a ceiling on its delay; the actions that get minimum-phase sets;
// and the linear-phase sets exactly as before with it off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "dsp/band_measure.h"
#include "dsp/fir_design.h"
#include "dsp/group_delay.h"
#include "dsp/min_phase.h"
#include "tests/control/panel_fixture.h"

namespace vortane {
namespace {

using test::Panel;

constexpr double kPitch = 600.0;

double delay_ms(const Taps& t, double hz) { return fir_group_delay(t.data(), t.size(), hz, kSampleRate) * 1e3 / kSampleRate; }

struct PresetCase {
    const char* name;
    bool cw;
    bool sharp;
    int32_t hz;          // CW width or SSB upper edge
    double max_delay_ms; // of the minimum-phase set at the pitch or the band's centre
};

Taps installed(const PresetCase& c, bool min_phase) {
    Panel p;
    p.control.set_sharp(c.sharp);
    p.control.set_min_phase(min_phase);
    if (c.cw) {
        p.control.cw_preset(c.hz);
    } else {
        p.control.ssb_preset(c.hz);
    }
    EXPECT_EQ(p.state.design_taps, p.taps());
    return p.taps();
}

TEST(MinPhaseControl, EveryPresetKeepsItsMasksWithAFractionOfTheDelay) {
    const PresetCase cases[] = {
        {"CW 50", true, false, 50, 9.5},          {"CW 100", true, false, 100, 9.2},
        {"CW 200", true, false, 200, 5.9},        {"CW 400", true, false, 400, 3.2},
        {"CW 800", true, false, 800, 1.5},        {"Sharp CW 50", true, true, 50, 27.0},
        {"Sharp CW 100", true, true, 100, 13.5},  {"Sharp CW 200", true, true, 200, 7.4},
        {"Sharp CW 400", true, true, 400, 4.2},   {"Sharp CW 800", true, true, 800, 2.0},
        {"SSB 1600", false, false, 1600, 1.0},    {"SSB 2000", false, false, 2000, 0.8},
        {"SSB 2400", false, false, 2400, 0.6},    {"SSB 2800", false, false, 2800, 0.5},
        {"SSB 3200", false, false, 3200, 0.4},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Taps linear = installed(c, false);
        const Taps mp = installed(c, true);
        EXPECT_FALSE(linear.minimum_phase());
        EXPECT_TRUE(mp.minimum_phase());
        ASSERT_EQ(mp.size(), linear.size());
        Taps converted = linear;
        make_minimum_phase(converted);
        EXPECT_EQ(mp, converted);

        const double low = c.cw ? kPitch - c.hz / 2 : 300.0;
        const double high = c.cw ? kPitch + c.hz / 2 : c.hz;
        const double at = (low + high) / 2;
        const FrequencyResponse rl = frequency_response(linear.data(), linear.size(), 0.5);
        const FrequencyResponse rm = frequency_response(mp.data(), mp.size(), 0.5);
        const BandEdges el = band_edges(rl), em = band_edges(rm);
        // Pass band: within 0.01 dB of the linear design wherever that is
        // within 3 dB of its peak, so the same ripple and the same width.
        for (size_t i = 0; i < rl.magnitude.size(); ++i) {
            if (rl.magnitude[i] < el.peak / std::sqrt(2.0)) continue;
            EXPECT_NEAR(20 * std::log10(rm.magnitude[i] / rl.magnitude[i]), 0.0, 0.01) << i * rl.step_hz << " Hz";
        }
        EXPECT_NEAR(em.width_6db(), el.width_6db(), 0.5);
        // Stop band beyond the skirts: at least as deep as the linear design's.
        const double skirt = c.sharp ? 0.6 * c.hz : 250.0;
        const double stop_linear = stop_band_db(rl, low - skirt, high + skirt);
        EXPECT_LE(stop_band_db(rm, low - skirt, high + skirt), stop_linear + 0.1);
        if (c.sharp) EXPECT_LE(stop_band_db(rm, low - skirt, high + skirt), -60.0);
        // Delay: the linear set's is half its length; the minimum-phase one's far less.
        EXPECT_NEAR(delay_ms(linear, at), (linear.size() - 1) / 2.0 * 1e3 / kSampleRate, 1e-9);
        EXPECT_LE(delay_ms(mp, at), c.max_delay_ms);
        EXPECT_GT(delay_ms(mp, at), 0.0);
    }
}

TEST(MinPhaseControl, EveryCwAndSsbActionGetsItAndBypassKeepsItsSet) {
    Panel p;
    p.control.set_min_phase(true);
    EXPECT_FALSE(p.taps().minimum_phase()) << "switching on in Bypass changes no set";
    p.control.enter_cw_manual();
    EXPECT_TRUE(p.taps().minimum_phase());
    p.view.user_move_bar(ControlBar::cw, 300);
    EXPECT_TRUE(p.taps().minimum_phase());
    p.control.cw_preset(400);
    p.view.user_edit_box(ControlBox::pitch, "700");
    EXPECT_TRUE(p.taps().minimum_phase());
    EXPECT_LT(delay_ms(p.taps(), 700), 3.2);
    p.control.click_tune(50);
    EXPECT_TRUE(p.taps().minimum_phase());
    EXPECT_LT(delay_ms(p.taps(), 500), 3.2);
    p.control.set_sharp(true);
    EXPECT_TRUE(p.taps().minimum_phase());
    EXPECT_GT(p.taps().size(), kFilterLength);
    p.control.enter_ssb_manual();
    EXPECT_TRUE(p.taps().minimum_phase());
    p.control.bypass();
    Taps start_up{};
    design_filter(start_up.data(), kFilterLength, type_bandpass, win_hamming, 100, 4000, p.scratch);
    EXPECT_EQ(p.taps(), start_up);
}

TEST(MinPhaseControl, SwitchingRedesignsAtOnceAndOffGivesBackTheLinearSetExactly) {
    for (const bool sharp : {false, true}) {
        Panel p;
        p.control.set_sharp(sharp);
        p.control.cw_preset(100);
        const Taps cw = p.taps();
        p.control.set_min_phase(true);
        EXPECT_TRUE(p.taps().minimum_phase());
        EXPECT_EQ(p.taps().size(), cw.size());
        p.control.set_min_phase(false);
        EXPECT_EQ(p.taps(), cw);
        EXPECT_EQ(p.state.design_taps, cw);

        p.control.ssb_preset(2400);
        const Taps ssb = p.taps();
        p.control.set_min_phase(true);
        EXPECT_TRUE(p.taps().minimum_phase());
        p.control.set_min_phase(false);
        EXPECT_EQ(p.taps(), ssb);
    }
}

}  // namespace
}  // namespace vortane
