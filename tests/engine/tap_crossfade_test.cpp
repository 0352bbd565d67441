// SPDX-License-Identifier: GPL-3.0-or-later
// Switching Min phase while a tone plays: the path crossfades between the
// linear-phase and the minimum-phase set, whose delays differ by several
// milliseconds, so no click spreads above the pass band; once the fade is
// over the output is exactly the new set's. The same set without its mark is
// taken hard, as linear-phase sets always are: that is the click the fade
// removes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "engine/signal_path.h"

namespace vortane {
namespace {

constexpr int32_t kBlocks = 48;         // small blocks of 128
constexpr int32_t kSwitchBlock = 24;    // the set changes before this block
constexpr int32_t kSwitchAt = kSwitchBlock * kSmallBlock;
constexpr int32_t kWindow = 1024;

struct Rig {
    Rig() {
        view.attach(&control);
        control.start_up();
        control.cw_preset(400);
    }
    ProcessingState state;
    PlainControlView view;
    FilterModeControl control{state, view};
    std::unique_ptr<FilterPath> path = std::make_unique<FilterPath>(state);
};

// Runs a 600 Hz tone through the path in small blocks; `change` runs before
// block kSwitchBlock.
template <typename Change>
std::vector<double> run(Rig& rig, Change change) {
    std::vector<double> out;
    for (int32_t b = 0; b < kBlocks; ++b) {
        if (b == kSwitchBlock) change(rig);
        for (int32_t k = 0; k < kSmallBlock; ++k) {
            const int32_t n = b * kSmallBlock + k;
            rig.path->filter_input[k] =
                static_cast<int32_t>(std::lround(2000.0 * std::sin(2 * std::numbers::pi * 600.0 * n / kSampleRate)));
        }
        filter_block(*rig.path, nullptr, kSmallBlock);
        out.insert(out.end(), rig.path->filter_output, rig.path->filter_output + kSmallBlock);
    }
    return out;
}

// The strongest Hann-windowed DFT bin in lo..hi Hz of the kWindow samples
// centred on the switch, in dB re the strongest bin overall.
double splatter_db(const std::vector<double>& y, double lo, double hi) {
    const int32_t start = kSwitchAt - kWindow / 2;
    double peak = 0.0, band = 0.0;
    for (int32_t bin = 1; bin < kWindow / 2; ++bin) {
        std::complex<double> sum = 0.0;
        for (int32_t i = 0; i < kWindow; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kWindow);
            sum += w * y[start + i] * std::polar(1.0, -2 * std::numbers::pi * bin * i / kWindow);
        }
        const double hz = bin * static_cast<double>(kSampleRate) / kWindow;
        peak = std::max(peak, std::abs(sum));
        if (hz >= lo && hz <= hi) band = std::max(band, std::abs(sum));
    }
    return 20 * std::log10(band / peak);
}

TEST(TapCrossfade, SwitchingMinPhaseOnAndOffLeavesNoClickAndEndsOnTheNewSet) {
    for (const bool to_min_phase : {true, false}) {
        SCOPED_TRACE(to_min_phase ? "linear to minimum phase" : "minimum phase to linear");
        Rig faded, hard;
        if (!to_min_phase) {
            faded.control.set_min_phase(true);
            hard.control.set_min_phase(true);
        }
        const auto switch_faded = [&](Rig& r) { r.control.set_min_phase(to_min_phase); };
        // The same sets, the minimum-phase one without its mark: taken hard.
        const auto switch_hard = [&](Rig& r) {
            r.control.set_min_phase(to_min_phase);
            Taps unmarked = r.state.design_taps;
            unmarked.set_minimum_phase(false);
            r.state.active_taps.install(unmarked);
        };
        if (!to_min_phase) {
            Taps unmarked = hard.state.design_taps;
            unmarked.set_minimum_phase(false);
            hard.state.active_taps.install(unmarked);
        }
        const std::vector<double> a = run(faded, switch_faded);
        const std::vector<double> b = run(hard, switch_hard);
        // Above the CW 400 band (400..800 Hz) and its skirt.
        const double soft_db = splatter_db(a, 1500, 5000);
        const double hard_db = splatter_db(b, 1500, 5000);
        // Measured: about -38 dB hard, -90 dB faded (the level of the rounding).
        EXPECT_GT(hard_db, -60.0) << "the hard switch clicks";
        EXPECT_LT(soft_db, -80.0) << "hard " << hard_db;
        // Before the switch both are the same (after the first set's own fade
        // in from the empty one); from the fade's end on, too.
        for (int32_t n = kTapFadeLength; n < kSwitchAt; ++n) ASSERT_EQ(a[n], b[n]) << n;
        for (int32_t n = kSwitchAt + kTapFadeLength; n < static_cast<int32_t>(a.size()); ++n) {
            ASSERT_EQ(a[n], b[n]) << n;
        }
    }
}

}  // namespace
}  // namespace vortane
