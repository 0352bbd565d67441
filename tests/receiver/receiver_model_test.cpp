// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver model: values set through it reach the signal path and the
// filter exactly as the panel's own controls would, observers hear of every
// change, and a snapshot applied to a fresh model gives the same receiver.
#include <gtest/gtest.h>

#include <vector>

#include "control/plain_control_view.h"
#include "receiver/engine.h"
#include "receiver/receiver.h"

namespace vortane {
namespace {

// Copies the coefficients out, so two receivers compare value for value and a set already taken
// stays as it was.
std::vector<double> installed_taps(const Receiver& r) {
    const Taps& t = r.engine().state.active_taps.installed();
    return std::vector<double>(t.data(), t.data() + t.size());
}

// The same steps on the model and on a bare filter panel give the same taps,
// edges and labels: the model adds nothing to the filter's own behaviour.
TEST(ReceiverModel, FilterStepsMatchThePanelsOwnControls) {
    Receiver model;
    ProcessingState state;
    PlainControlView view;
    FilterModeControl control(state, view);
    // The user_ calls below are made on the view alone, so it is tied to its control before
    // start_up and the first comparison.
    view.attach(&control);
    control.start_up();

    // Run after each step, so a difference is reported under the step that made it. The doubles
    // are compared exactly: both sides must reach the same filter design.
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        const Taps& t = state.active_taps.installed();
        EXPECT_EQ(installed_taps(model), std::vector<double>(t.data(), t.data() + t.size()));
        EXPECT_EQ(model.engine().state.edge_low.load(), state.edge_low.load());
        EXPECT_EQ(model.engine().state.edge_high.load(), state.edge_high.load());
        EXPECT_EQ(model.engine().state.filter_mode.load(), state.filter_mode.load());
        for (auto l : {ControlLabel::mode, ControlLabel::cw_width, ControlLabel::ssb_low, ControlLabel::ssb_high}) {
            EXPECT_EQ(model.label(l), view.label(l));
        }
    };
    same("start-up");
    ASSERT_TRUE(model.set(Option::filter, *filter_index("cw400")));
    control.cw_preset(400);
    same("cw400");
    ASSERT_TRUE(model.set(Option::pitch, 750));
    view.user_edit_box(ControlBox::pitch, "750");
    same("pitch 750");
    // The space and the unit are let through here and the box gives 700; read_value refuses
    // "600Hz" for the same option.
    model.edit_box(ControlBox::pitch, " 700 Hz");  // typed text is read as the box reads it
    view.user_edit_box(ControlBox::pitch, " 700 Hz");
    same("pitch typed");
    EXPECT_EQ(model.value(Option::pitch), 700);
    // A click is given in steps of 10 Hz, so 66 puts the pitch at 660.
    model.click_tune(66);
    control.click_tune(66);
    same("click");
    EXPECT_EQ(model.value(Option::pitch), 660);
    ASSERT_TRUE(model.set(Option::filter, *filter_index("ssb_man")));
    control.enter_ssb_manual();
    same("ssb_man");
    // A crossing move is refused by the panel: both bars back on the band.
    model.move_bar(ControlBar::ssb_low, 3100);
    view.user_move_bar(ControlBar::ssb_low, 3100);
    same("crossing");
    // The value has to follow the bar back: a model that kept the 3100 it was asked for would no
    // longer agree with the panel.
    EXPECT_EQ(model.value(Option::ssb_low), view.bar_position(ControlBar::ssb_low));
    // Sharp is switched on in SSB manual and compared only after cw100 is chosen, so it has to
    // outlast the change of filter.
    ASSERT_TRUE(model.set(Option::sharp, 1));
    control.set_sharp(true);
    ASSERT_TRUE(model.set(Option::filter, *filter_index("cw100")));
    control.cw_preset(100);
    same("sharp cw100");
}

// The steps run in order on one receiver. A refused value must return false and change nothing,
// which the checks after the loop read from the signal path and the stored values.
TEST(ReceiverModel, SwitchesAndLevelsReachThePathAndOutOfRangeIsRefused) {
    Receiver model;
    Engine& e = model.engine();
    const struct {
        Option id;
        int32_t value;
        bool accepted;
    } steps[] = {
        {Option::nr2, 1, true},          {Option::nr2_level, 41, false}, {Option::nr2_level, 30, true},
        {Option::nb, 1, true},           {Option::nb_level, 9, true},    {Option::volume, -6, true},
        {Option::apf, 1, true},          {Option::track, 1, true},       {Option::decode, 1, true},
        {Option::spectrum_db, 1, true},  {Option::low_latency, 1, true}, {Option::input_channel, 0, true},
        {Option::input_channel, 2, false}, {Option::filter, 13, false},  {Option::pitch, 99, false},
    };
    for (const auto& s : steps) EXPECT_EQ(model.set(s.id, s.value), s.accepted) << option_row(s.id).name;
    EXPECT_TRUE(e.path.stages.enabled(StageId::nr2));
    EXPECT_EQ(e.path.stages.nr2().suppress_db(), 30);
    EXPECT_TRUE(e.path.stages.enabled(StageId::nb));
    EXPECT_EQ(e.path.stages.blanker().level(), 9);
    EXPECT_EQ(e.path.stages.level().volume_db(), -6);
    EXPECT_TRUE(e.path.cw.track.load());
    EXPECT_TRUE(e.path.cw.decode.load());
    EXPECT_TRUE(e.path.spectrum_db.load());
    EXPECT_TRUE(e.audio.low_latency);
    EXPECT_TRUE(e.path.stages.nr2().short_frames());  // Low latency runs NR2 on its shorter frame
    EXPECT_EQ(e.path.input_channel.load(), kLeftChannel);
    EXPECT_EQ(model.value(Option::nr2_level), 30);
    // 99 was refused, so the pitch is still the default 600.
    EXPECT_EQ(model.value(Option::pitch), 600);
}

TEST(ReceiverModel, MinPhaseIsOnByDefaultAndActsWithLowLatency) {
    Receiver model;
    // Returns a copy, as plain auto drops a reference; linear below therefore keeps the first set
    // while the model installs others.
    const auto installed = [&] { return model.engine().state.active_taps.installed(); };
    EXPECT_TRUE(model.on(Option::min_phase));
    ASSERT_TRUE(model.set(Option::filter, *filter_index("cw400")));
    const Taps linear = installed();
    EXPECT_FALSE(linear.minimum_phase()) << "without Low latency the sets stay linear-phase";
    ASSERT_TRUE(model.set(Option::low_latency, 1));
    EXPECT_TRUE(installed().minimum_phase());
    // Equal length shows that the taps were changed in phase and not cut short.
    EXPECT_EQ(installed().size(), linear.size());
    ASSERT_TRUE(model.set(Option::min_phase, 0));  // the user's choice, kept with Low latency on
    EXPECT_EQ(installed(), linear);
    // Going out of Low latency and back must not switch min_phase on again: it is still 0, so the
    // linear set returns.
    ASSERT_TRUE(model.set(Option::low_latency, 0));
    ASSERT_TRUE(model.set(Option::low_latency, 1));
    EXPECT_EQ(installed(), linear);
    ASSERT_TRUE(model.set(Option::min_phase, 1));
    ASSERT_TRUE(model.set(Option::filter, *filter_index("ssb2400")));
    EXPECT_TRUE(installed().minimum_phase());
    ASSERT_TRUE(model.set(Option::low_latency, 0));
    EXPECT_FALSE(installed().minimum_phase());
}

TEST(ReceiverModel, ObserversHearEveryChangeOnce) {
    Receiver model;
    std::vector<Option> heard;
    std::vector<ControlLabel> labels;
    // The meaning of index depends on kind: an Option for an option change, a ControlLabel for a
    // label change, so kind is tested before the cast.
    const int id = model.observe([&](const ReceiverChange& c) {
        if (c.kind == ReceiverChange::option) heard.push_back(static_cast<Option>(c.index));
        if (c.kind == ReceiverChange::label) labels.push_back(static_cast<ControlLabel>(c.index));
    });
    model.set(Option::nr2, 1);
    model.set(Option::nr2, 1);  // no change: no news
    model.set(Option::filter, *filter_index("cw200"));
    model.click_tune(70);
    // Four calls give three entries: the repeated nr2 is silent, and the click at 70 is heard as
    // one change of pitch, from 600 to 700.
    EXPECT_EQ(heard, (std::vector<Option>{Option::nr2, Option::filter, Option::pitch}));
    EXPECT_FALSE(labels.empty());
    model.forget(id);
    model.set(Option::agc, 1);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(ReceiverModel, ASnapshotAppliedToAFreshModelGivesTheSameReceiver) {
    Receiver first;
    first.set(Option::ssb_low, 500);
    first.set(Option::ssb_high, 2500);
    first.set(Option::pitch, 720);
    first.set(Option::filter, *filter_index("cw50"));
    first.set(Option::sharp, 1);
    first.set(Option::notch, 1);
    first.add_notch(900);
    first.add_notch(1800);
    first.set(Option::apf_width, 60);
    first.set(Option::apf, 1);
    first.set_text(Option::output_device, "pulse");

    Receiver second;
    second.apply(first.values());
    EXPECT_EQ(second.values(), first.values());
    // Equal values alone could come from a plain copy of the numbers, so the taps, a notch mark
    // and the APF width are read from the engine too.
    EXPECT_EQ(installed_taps(second), installed_taps(first));
    EXPECT_EQ(second.engine().path.notch_marks[1].load(), 1800);
    EXPECT_EQ(second.engine().path.stages.apf().width_hz(), 60);
    // Crossing SSB edges in a snapshot never snap the bars back on the way.
    ReceiverValues high = second.values();
    // The bars stand at 500 and 2500 here. Moving the low one to 3000 first would cross the high
    // one, which the panel refuses, so the order of the two must not matter to apply.
    high[Option::ssb_low] = 3000;
    high[Option::ssb_high] = 3500;
    second.apply(high);
    EXPECT_EQ(second.value(Option::ssb_low), 3000);
    EXPECT_EQ(second.value(Option::ssb_high), 3500);
}

}  // namespace
}  // namespace vortane
