// SPDX-License-Identifier: GPL-3.0-or-later
// The delay the status line shows (processing_delay) against the delay of a
// tone burst at the CW pitch or the pass band's centre through the whole
// path, in the callback sizes the streams use: whole blocks, the small
// blocks of Low latency, and the finer blocks of a converting stream.
#include <gtest/gtest.h>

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

// Callbacks step through this length with no shorter last call, so each case's callback size must
// divide it; otherwise the final call would run past both buffers.
constexpr int32_t kFrames = 4 * kBlockLength * 6;
constexpr double kCentre = kFrames / 2.0;
// A burst this long is narrow in frequency, so its shift reflects the delay close to one tone and
// not an average over the pass band.
constexpr double kWidth = 300.0;  // samples (sigma)

// Member order matters: control is built from state and view, and path from state, so both must be
// declared after what they refer to.
struct Rig {
    ProcessingState state;
    PlainControlView view;
    FilterModeControl control{state, view};
    std::unique_ptr<SignalPath> path = std::make_unique<SignalPath>(state);
    Rig() {
        view.attach(&control);
        control.start_up();
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed init is recorded
        // here and the test carries on.
        EXPECT_TRUE(spectrum_init(path->spectrum));
    }
};

// Mean sample index weighted by squared amplitude: {0, 3, 4} gives (1*9 + 2*16) / 25 = 1.64.
// Squaring keeps the tone's half-waves from cancelling, and the division removes overall gain, so
// input and output compare directly. Pure silence gives 0/0, a NaN that fails EXPECT_NEAR.
double energy_centre(const std::vector<double>& s) {
    double sum = 0.0, weighted = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        sum += s[i] * s[i];
        weighted += static_cast<double>(i) * s[i] * s[i];
    }
    return weighted / sum;
}

// Runs a burst at hz through the path in callbacks of `frames`; returns the
// shift of its energy's centre in samples.
double measured_delay(SignalPath& path, double hz, int32_t frames) {
    std::vector<int16_t> in(2 * kFrames), out(2 * kFrames);
    std::vector<double> x(kFrames), y(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        const double t = (i - kCentre) / kWidth;
        // Rounded before it is stored, so the reference centre is taken from exactly the samples
        // the path receives. The peak of 2000 fits int16_t.
        x[i] = std::round(2000.0 * std::exp(-0.5 * t * t) * std::sin(2 * std::numbers::pi * hz * i / kSampleRate));
        in[2 * i] = in[2 * i + 1] = static_cast<int16_t>(x[i]);
    }
    for (int32_t i = 0; i < kFrames; i += frames) audio_callback(in.data() + 2 * i, out.data() + 2 * i, frames, path);
    for (int32_t i = 0; i < kFrames; ++i) y[i] = out[2 * i];
    return energy_centre(y) - energy_centre(x);
}

struct DelayCase {
    std::string name;
    // A plain function pointer, so the lambdas stored here must not capture anything.
    void (*press)(FilterModeControl&);
    bool nr2;
    bool low_latency;
    int32_t frames;  // per callback
};

TEST(ProcessingDelay, StatusFigureIsTheMeasuredDelay) {
    const auto cw400 = [](FilterModeControl& c) { c.cw_preset(400); };
    const auto ssb2400 = [](FilterModeControl& c) { c.ssb_preset(2400); };
    const auto sharp_cw100 = [](FilterModeControl& c) {
        c.set_sharp(true);
        c.cw_preset(100);
    };
    const auto min_phase_cw400 = [](FilterModeControl& c) {
        c.set_min_phase(true);
        c.cw_preset(400);
    };
    const auto min_phase_ssb2400 = [](FilterModeControl& c) {
        c.set_min_phase(true);
        c.ssb_preset(2400);
    };
    const auto min_phase_sharp_cw100 = [](FilterModeControl& c) {
        c.set_sharp(true);
        c.set_min_phase(true);
        c.cw_preset(100);
    };
    const DelayCase cases[] = {
        {"Min phase CW 400, Low latency", min_phase_cw400, false, true, kSmallBlock},
        {"Min phase SSB 2400, converted Low latency", min_phase_ssb2400, false, true, 8},
        {"Min phase Sharp CW 100, Low latency", min_phase_sharp_cw100, false, true, kSmallBlock},
        {"CW 400", cw400, false, false, kBlockLength},
        {"CW 400, NR2", cw400, true, false, kBlockLength},
        {"CW 400, NR2, Low latency", cw400, true, true, kSmallBlock},
        {"CW 400, NR2, converted Low latency", cw400, true, true, 8},
        {"SSB 2400, NR2, converted Low latency", ssb2400, true, true, 8},
        {"Sharp CW 100, NR2, Low latency", sharp_cw100, true, true, kSmallBlock},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps settings and signal history from reaching the next
        // measurement.
        Rig rig;
        c.press(rig.control);
        prepare_blocks(*rig.path, c.low_latency);
        rig.path->stages.set_enabled(StageId::nr2, c.nr2);
        // Read after the preset and block size are set, because the burst must be sent at the
        // frequency this configuration reports.
        const DelayPoint at = delay_point(*rig.path);
        const double measured = measured_delay(*rig.path, at.hz, c.frames);
        // processing_delay is in seconds; multiplying by the sample rate gives samples, the unit
        // of the measurement and of the 1.0 tolerance.
        const double shown = processing_delay(*rig.path) * kSampleRate;
        EXPECT_NEAR(shown, measured, 1.0) << "shown " << shown << ", measured " << measured;
    }
}

TEST(ProcessingDelay, PointIsThePitchInCwAndTheBandsCentreElse) {
    Rig rig;
    rig.control.ssb_preset(2400);
    EXPECT_DOUBLE_EQ(delay_point(*rig.path).hz, 1350.0);
    EXPECT_FALSE(delay_point(*rig.path).cw);
    // The same rig is switched over, which also shows that the point follows the current mode and
    // is not kept from the earlier call.
    rig.control.cw_preset(400);
    EXPECT_DOUBLE_EQ(delay_point(*rig.path).hz, rig.state.cw_pitch.load());
    EXPECT_TRUE(delay_point(*rig.path).cw);
    prepare_blocks(*rig.path, true);
    EXPECT_EQ(delay_point(*rig.path).block, kSmallBlock);
}

}  // namespace
}  // namespace vortane
