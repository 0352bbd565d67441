// SPDX-License-Identifier: GPL-3.0-or-later
// The band view through the model: its switch starts the hand-over from the
// audio path, a tone played through the path shows in the lines at its level,
// and the marks follow the filter and the stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "receiver/engine.h"
#include "receiver/receiver.h"
#include "spectrum/band_span.h"

namespace vortane {
namespace {

// One second of a 1500 Hz tone at -20 dBFS on the heard channel, through the path.
void play_tone(Receiver& model, double seconds) {
    Engine& e = model.engine();
    std::vector<int16_t> in(2 * kBlockLength), out(2 * kBlockLength);
    static int64_t n = 0;
    for (int32_t b = 0; b < static_cast<int32_t>(seconds * 10); ++b) {
        for (int32_t k = 0; k < kBlockLength; ++k, ++n) {
            const double v = 3276.8 * std::sin(2.0 * std::numbers::pi * 1500.0 * static_cast<double>(n) / 10240.0);
            in[2 * k + 1] = static_cast<int16_t>(std::lround(v));
        }
        audio_callback(in.data(), out.data(), kBlockLength, e.path);
    }
}

TEST(BandFeed, ToneThroughThePathShowsAtItsLevelWhileTheViewIsOn) {
    Receiver model;
    ASSERT_TRUE(model.prepare_spectrum());
    play_tone(model, 1.0);
    EXPECT_EQ(model.band().poll(nullptr), 0) << "off: nothing handed over";

    ASSERT_TRUE(model.set(Option::band_view, 1));
    play_tone(model, 1.0);
    int32_t calls = 0;
    EXPECT_EQ(model.band().poll([&](const float*) { ++calls; }), 40);
    EXPECT_EQ(calls, 40);
    std::vector<float> col(800);
    band_columns(model.band().latest(), band_span(1500.0, 500), 800, col.data());
    EXPECT_NEAR(*std::max_element(col.begin(), col.end()), -20.0, 0.5);

    // Off, on again: the earlier input is forgotten.
    ASSERT_TRUE(model.set(Option::band_view, 0));
    play_tone(model, 0.5);
    ASSERT_TRUE(model.set(Option::band_view, 1));
    EXPECT_EQ(model.band().poll(nullptr), 0);
}

TEST(BandFeed, MarksFollowTheFilterAndTheStages) {
    Receiver model;
    BandMarks m = model.band().marks(0);
    EXPECT_FALSE(m.show_edges) << "Bypass at start";
    EXPECT_EQ(m.pitch, 0);
    EXPECT_DOUBLE_EQ(m.centre_hz, 2050.0);

    ASSERT_TRUE(model.set(Option::filter, *filter_index("cw400")));
    ASSERT_TRUE(model.set(Option::notch, 1));
    ASSERT_TRUE(model.toggle_notch(1000));
    ASSERT_TRUE(model.set(Option::apf, 1));
    m = model.band().marks(model.value(Option::apf_width));
    EXPECT_TRUE(m.show_edges);
    EXPECT_EQ(m.edge_low, 400);
    EXPECT_EQ(m.edge_high, 800);
    EXPECT_EQ(m.pitch, 600);
    EXPECT_DOUBLE_EQ(m.centre_hz, 600.0);
    EXPECT_EQ(m.notches, std::vector<int32_t>{1000});
    EXPECT_EQ(m.apf, 600);
    EXPECT_EQ(m.apf_width, model.value(Option::apf_width));

    // In SSB the APF does nothing and is not marked; the span centres on the pass band.
    ASSERT_TRUE(model.set(Option::filter, *filter_index("ssb2400")));
    m = model.band().marks(0);
    EXPECT_EQ(m.apf, 0);
    EXPECT_EQ(m.pitch, 0);
    EXPECT_DOUBLE_EQ(m.centre_hz, 0.5 * (m.edge_low + m.edge_high));

    model.band().set_spots({{1234.0, "DL1ABC"}});
    ASSERT_EQ(model.band().marks(0).spots.size(), 1u);
    EXPECT_EQ(model.band().marks(0).spots[0].label, "DL1ABC");
}

}  // namespace
}  // namespace vortane
