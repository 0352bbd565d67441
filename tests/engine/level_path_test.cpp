// SPDX-License-Identifier: GPL-3.0-or-later
// The stages in the whole filtering path with the real presets: with the AGC
// on, a tone at the pitch from -60 to 0 dBFS comes out at the AGC's level
// through every preset, with and without the APF, and no sample clips; the
// binaural output puts the pair on the two channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "engine/signal_path.h"

namespace vortane {
namespace {

constexpr double kRate = 10240.0;

struct Preset {
    std::string name;
    void (*press)(FilterModeControl&);
};

const Preset kPresets[] = {
    {"bypass", [](FilterModeControl& c) { c.bypass(); }},
    {"cw800", [](FilterModeControl& c) { c.cw_preset(800); }},
    {"cw400", [](FilterModeControl& c) { c.cw_preset(400); }},
    {"cw200", [](FilterModeControl& c) { c.cw_preset(200); }},
    {"cw100", [](FilterModeControl& c) { c.cw_preset(100); }},
    {"cw50", [](FilterModeControl& c) { c.cw_preset(50); }},
    {"ssb1600", [](FilterModeControl& c) { c.ssb_preset(1600); }},
    {"ssb3200", [](FilterModeControl& c) { c.ssb_preset(3200); }},
};

// Runs `blocks` blocks of a tone at the pitch (600 Hz) through the path;
// returns the output frames (interleaved stereo) and counts blocks with clip_flag.
struct ToneRun {
    std::vector<int16_t> out;
    int clipped_blocks = 0;
};

ToneRun run_tone(FilterPath& path, double dbfs, int blocks) {
    ToneRun r;
    r.out.resize(static_cast<size_t>(2 * kBlockLength * blocks));
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
    for (int b = 0; b < blocks; ++b) {
        for (int32_t k = 0; k < kBlockLength; ++k) {
            const double t = (b * kBlockLength + k) / kRate;
            path.filter_input[k] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 600 * t)));
        }
        r.clipped_blocks += filter_block(path, r.out.data() + 2 * kBlockLength * b);
    }
    return r;
}

// The filter mode control as the window starts it, over its own state.
struct Controlled {
    ProcessingState state;
    PlainControlView view;
    FilterModeControl control{state, view};
    Controlled() {
        view.attach(&control);
        control.start_up();
    }
};

TEST(LevelPath, AgcGivesItsLevelFromMinus60To0DbfsThroughEveryPresetAndNothingClips) {
    for (const Preset& preset : kPresets) {
        for (bool apf : {false, true}) {
            for (double dbfs : {-60.0, -40.0, -20.0, -6.0, 0.0}) {
                SCOPED_TRACE(preset.name + (apf ? " APF " : " ") + std::to_string(dbfs) + " dBFS");
                Controlled rig;
                ProcessingState& state = rig.state;
                FilterModeControl& control = rig.control;
                preset.press(control);
                auto path = std::make_unique<FilterPath>(state);
                path->stages.set_enabled(StageId::agc, true);
                path->stages.set_enabled(StageId::apf, apf);
                const ToneRun r = run_tone(*path, dbfs, 30);
                EXPECT_EQ(r.clipped_blocks, 0);
                int16_t peak = 0;
                int16_t peak_all = 0;
                for (size_t i = 0; i < r.out.size(); ++i) {
                    const int16_t a = static_cast<int16_t>(std::min(32767, std::abs(static_cast<int>(r.out[i]))));
                    peak_all = std::max(peak_all, a);
                    if (i >= r.out.size() / 2) peak = std::max(peak, a);  // the last 1.5 s
                }
                EXPECT_LT(peak_all, 32000);
                EXPECT_NEAR(20 * std::log10(peak / LevelControl::kAgcLevel), 0.0, 2.0);
            }
        }
    }
}

TEST(LevelPath, TheAgcsNoiseCapFollowsTheCwWidth) {
    // The path hands the CW width to the level stage each block (CW 50, 100,
    // 400, 800); the voice modes and bypass have none.
    struct Case {
        const Preset& preset;
        double cap;
    };
    for (const Case& c : {Case{kPresets[5], 6.0}, Case{kPresets[4], 5.0}, Case{kPresets[2], 3.0},
                          Case{kPresets[1], 2.5}, Case{kPresets[6], 3.0}, Case{kPresets[0], 3.0}}) {
        Controlled rig;
        ProcessingState& state = rig.state;
        FilterModeControl& control = rig.control;
        control.cw_preset(100);
        auto path = std::make_unique<FilterPath>(state);
        path->stages.set_enabled(StageId::agc, true);
        run_tone(*path, -20.0, 1);
        c.preset.press(control);
        run_tone(*path, -20.0, 1);
        EXPECT_DOUBLE_EQ(path->stages.level().noise_cap(), c.cap) << c.preset.name;
    }
}

TEST(LevelPath, VolumeScalesTheOutputAndTheLimiterKeepsNarrowCwFromClipping) {
    // CW 50 with its x5 gain at 0 dBFS: at 0 dB of volume the level stage is
    // off and the output clips as without any stage; at -10 dB it would still clip,
    // and the limiter holds it under full scale; below, the volume is a gain.
    struct Case {
        int32_t volume;
        bool clips;
    };
    for (const Case& c : {Case{0, true}, Case{-10, false}, Case{-30, false}}) {
        Controlled rig;
        ProcessingState& state = rig.state;
        FilterModeControl& control = rig.control;
        control.cw_preset(50);
        auto reference_path = std::make_unique<FilterPath>(state);
        const ToneRun plain = run_tone(*reference_path, -30.0, 10);
        auto path = std::make_unique<FilterPath>(state);
        path->stages.level().set_volume_db(c.volume);
        const ToneRun loud = run_tone(*path, 0.0, 10);
        EXPECT_EQ(loud.clipped_blocks > 0, c.clips) << c.volume;
        const ToneRun quiet = run_tone(*path, -30.0, 10);
        // 0.8 s in, the quiet tone is the plain one scaled by the volume (and
        // delayed by the level stage's look-ahead when it runs).
        const size_t lag = c.volume == 0 ? 0 : 2 * LevelControl::kLookAhead;
        for (size_t i = 2 * kBlockLength * 8; i < quiet.out.size(); i += 97) {
            EXPECT_NEAR(quiet.out[i], plain.out[i - lag] * std::pow(10.0, c.volume / 20.0), 2.0) << c.volume << " " << i;
        }
    }
}

TEST(LevelPath, BinauralPutsThePairOnTheChannelsAndOffGivesBothTheSame) {
    Controlled rig;
    ProcessingState& state = rig.state;
    FilterModeControl& control = rig.control;
    control.cw_preset(400);
    auto path = std::make_unique<FilterPath>(state);
    const ToneRun same = run_tone(*path, -20.0, 4);
    for (size_t i = 0; i < same.out.size(); i += 2) ASSERT_EQ(same.out[i], same.out[i + 1]);

    auto mono = std::make_unique<FilterPath>(state);
    const ToneRun reference = run_tone(*mono, -20.0, 4);
    auto stereo = std::make_unique<FilterPath>(state);
    stereo->stages.set_enabled(StageId::binaural, true);
    const ToneRun pair = run_tone(*stereo, -20.0, 4);
    // Left: the mono output delayed (after the switch-on fade); right: a
    // quarter period later, at the same level.
    int16_t left_peak = 0, right_peak = 0;
    for (int32_t k = 2048; k < 4 * kBlockLength; ++k) {
        EXPECT_NEAR(pair.out[2 * k], reference.out[2 * (k - BinauralOutput::kDelay)], 1.0) << k;
        left_peak = std::max<int16_t>(left_peak, pair.out[2 * k]);
        right_peak = std::max<int16_t>(right_peak, pair.out[2 * k + 1]);
    }
    EXPECT_NEAR(20 * std::log10(static_cast<double>(right_peak) / left_peak), 0.0, 0.3);
    EXPECT_NE(pair.out[2 * 3000], pair.out[2 * 3000 + 1]);
}

}  // namespace
}  // namespace vortane
