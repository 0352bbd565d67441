// SPDX-License-Identifier: GPL-3.0-or-later
// The DSP panel driven as a user would: its place below the original
// controls, check boxes and sliders reaching the engine at once, right clicks
// on the spectrum placing and removing notches (and left clicks still tuning),
// the marks in the published picture, Sharp and the status line.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <vector>

#include "app/dsp_panel.h"
#include "app/spectrum_box.h"
#include "dsp/stage_chain.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using DspPanelTest = WindowTest;

TEST_F(DspPanelTest, SitsBelowTheOriginalControlsWithEverythingOff) {
    const DspPanel& dsp = *form->GroupBoxDsp;
    EXPECT_EQ(dsp.geometry(), QRect(8, 560, 649, 94));
    EXPECT_EQ(dsp.title(), " DSP ");
    for (const QCheckBox* box : {dsp.ck_sharp, dsp.ck_notch, dsp.ck_auto_notch, dsp.ck_nr2, dsp.ck_apf,
                                 dsp.ck_low_latency, dsp.ck_db}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_TRUE(dsp.geometry().translated(-dsp.x(), -dsp.y()).contains(box->geometry()));
    }
    EXPECT_FALSE(engine->path.stages.any_active());
    EXPECT_FALSE(engine->audio.low_latency);
    EXPECT_EQ(dsp.l_status->text(), "Stopped");
}

TEST_F(DspPanelTest, BoxesAndSlidersReachTheEngineAtOnce) {
    show_active();
    DspPanel& dsp = *form->GroupBoxDsp;
    StageChain& stages = engine->path.stages;
    const struct {
        QCheckBox* box;
        std::function<bool()> on;
    } switches[] = {
        {dsp.ck_notch, [&] { return stages.manual_notches().enabled(); }},
        {dsp.ck_auto_notch, [&] { return engine->path.auto_notch_wanted.load(); }},
        {dsp.ck_nr2, [&] { return stages.nr2().enabled(); }},
        {dsp.ck_apf, [&] { return engine->path.apf_wanted.load(); }},
        {dsp.ck_low_latency, [&] { return engine->audio.low_latency; }},
        {dsp.ck_db, [&] { return engine->path.spectrum_db.load() && form->PaintBox1->scale_labels(); }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.box->objectName().toStdString());
        QTest::mouseClick(s.box, Qt::LeftButton);
        EXPECT_TRUE(s.on());
        s.box->setFocus();
        QTest::keyClick(s.box, Qt::Key_Space);
        EXPECT_FALSE(s.on());
    }
    dsp.tb_nr2->setValue(33);
    EXPECT_EQ(stages.nr2().suppress_db(), 33);
    dsp.tb_apf_gain->setValue(12);
    dsp.tb_apf_width->setValue(50);
    EXPECT_EQ(stages.apf().gain_db(), 12.0);
    EXPECT_EQ(stages.apf().width_hz(), 50.0);
}

TEST_F(DspPanelTest, SharpGivesTheCwBandsLongSets) {
    show_active();
    QTest::mouseClick(form->Button13, Qt::LeftButton);  // CW 50
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
    QTest::mouseClick(form->GroupBoxDsp->ck_sharp, Qt::LeftButton);
    EXPECT_GT(state->active_taps.installed().size(), 800);
    QTest::mouseClick(form->Button11, Qt::LeftButton);  // SSB 2400 stays as it was
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
    QTest::mouseClick(form->GroupBoxDsp->ck_sharp, Qt::LeftButton);
    QTest::mouseClick(form->Button13, Qt::LeftButton);
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
}

// With Notch on, a right click places a notch at 10 Hz a column (up to four)
// or removes the one it lands near; a left click still tunes in CW mode.
// With Notch off, a right click tunes, as any click does in CW mode.
TEST_F(DspPanelTest, RightClicksPlaceAndRemoveNotches) {
    show_active();
    DspPanel& dsp = *form->GroupBoxDsp;
    QTest::mouseClick(form->Button5, Qt::LeftButton);  // CW 400 at 600 Hz
    QTest::mouseClick(form->PaintBox1, Qt::RightButton, {}, QPoint(90, 50));
    EXPECT_EQ(state->cw_pitch, 900);  // Notch off: tunes
    EXPECT_TRUE(dsp.notches().empty());

    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);
    for (const int x : {100, 120, 140, 160, 180}) {
        QTest::mouseClick(form->PaintBox1, Qt::RightButton, {}, QPoint(x, 50));
    }
    EXPECT_EQ(dsp.notches(), (std::vector<int32_t>{1000, 1200, 1400, 1600}));  // the fifth is refused
    EXPECT_EQ(state->cw_pitch, 900);
    QTest::mouseClick(form->PaintBox1, Qt::RightButton, {}, QPoint(122, 50));  // near 1200: removed
    EXPECT_EQ(dsp.notches(), (std::vector<int32_t>{1000, 1400, 1600}));
    EXPECT_EQ(engine->path.notch_marks[1].load(), 1400);
    EXPECT_EQ(engine->path.notch_marks[3].load(), 0);
    QTest::mouseClick(form->PaintBox1, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(state->cw_pitch, 700);  // the left click keeps its meaning

    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);  // off: no marks, the notches are kept for later
    EXPECT_EQ(engine->path.notch_marks[0].load(), 0);
    EXPECT_FALSE(engine->path.stages.manual_notches().enabled());
    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);
    EXPECT_EQ(engine->path.notch_marks[0].load(), 1000);
}

}  // namespace
}  // namespace vortane::test
