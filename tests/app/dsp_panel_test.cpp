// SPDX-License-Identifier: GPL-3.0-or-later
// The DSP panel driven as a user would: its place below the original
// controls, check boxes and sliders reaching the engine at once, right clicks
// on the spectrum placing and removing notches (and left clicks still tuning),
// the marks in the published picture, Sharp and the status line.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>

#include <vector>

#include "app/cw_listen_row.h"
#include "app/dsp_panel.h"
#include "app/spectrum_box.h"
#include "dsp/stage_chain.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using DspPanelTest = WindowTest;

TEST_F(DspPanelTest, SitsBelowTheOriginalControlsWithEverythingOff) {
    const DspPanel& dsp = *form->dsp_panel;
    EXPECT_EQ(dsp.geometry(), QRect(8, 560, 649, DspPanel::kHeight));
    EXPECT_EQ(dsp.title(), " DSP ");
    const QRect inside = dsp.geometry().translated(-dsp.x(), -dsp.y());
    QList<QWidget*> controls = dsp.tab_order();
    controls.append(dsp.l_status);
    for (const QWidget* w : controls) {
        if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
            // Min phase is on from the start: it acts only in Low latency.
            EXPECT_EQ(box->isChecked(), box == dsp.ck_min_phase) << w->objectName().toStdString();
        }
        EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
        // No two controls overlap.
        for (const QWidget* other : controls) {
            if (other != w) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry())) << w->objectName().toStdString();
            }
        }
    }
    // Every stage's check box and slider, by the names the model's table gives.
    for (const OptionRow& row : option_rows()) {
        const bool stage = row.stage != StageId::count || row.id == Option::volume;
        if (!stage) continue;
        if (row.kind == OptionKind::toggle) {
            ASSERT_NE(dsp.check(row.id), nullptr) << row.name;
            EXPECT_EQ(dsp.check(row.id)->text(), row.caption);
            EXPECT_EQ(dsp.findChild<QCheckBox*>(QString::fromLatin1(row.widget)), dsp.check(row.id));
        } else {
            ASSERT_NE(dsp.slider(row.id), nullptr) << row.name;
            EXPECT_EQ(dsp.findChild<QSlider*>(QString::fromLatin1(row.widget)), dsp.slider(row.id));
            EXPECT_EQ(dsp.slider(row.id)->value(), row.fallback) << row.name;
            EXPECT_EQ(dsp.slider(row.id)->minimum(), row.min) << row.name;
            EXPECT_EQ(dsp.slider(row.id)->maximum(), row.max) << row.name;
        }
    }
    EXPECT_FALSE(engine->path.stages.any_active());
    EXPECT_FALSE(engine->audio.low_latency);
    EXPECT_EQ(dsp.l_status->text(), "Stopped");
}

TEST_F(DspPanelTest, BoxesAndSlidersReachTheEngineAtOnce) {
    show_active();
    DspPanel& dsp = *form->dsp_panel;
    StageChain& stages = engine->path.stages;
    const struct {
        QCheckBox* box;
        std::function<bool()> on;
    } switches[] = {
        {dsp.check(Option::nb), [&] { return stages.enabled(StageId::nb); }},
        {dsp.ck_notch, [&] { return stages.enabled(StageId::notch); }},
        {dsp.ck_auto_notch, [&] { return stages.enabled(StageId::auto_notch); }},
        {dsp.ck_nr2, [&] { return stages.enabled(StageId::nr2); }},
        {dsp.ck_apf, [&] { return stages.enabled(StageId::apf); }},
        {dsp.check(Option::agc), [&] { return stages.enabled(StageId::agc); }},
        {dsp.check(Option::binaural), [&] { return stages.enabled(StageId::binaural); }},
        {dsp.ck_low_latency, [&] { return engine->audio.low_latency; }},
        {dsp.ck_db, [&] { return engine->path.spectrum_db.load() && form->spectrum_box->scale_labels(); }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.box->objectName().toStdString());
        QTest::mouseClick(s.box, Qt::LeftButton);
        EXPECT_TRUE(s.on());
        s.box->setFocus();
        QTest::keyClick(s.box, Qt::Key_Space);
        EXPECT_FALSE(s.on());
    }
    dsp.tb_nr2->setFocus();
    QTest::keyClick(dsp.tb_nr2, Qt::Key_Right);
    EXPECT_EQ(stages.nr2().suppress_db(), SpectralNoiseReduction::kDefaultSuppressDb + 1);
    dsp.tb_nr2->setValue(33);
    EXPECT_EQ(stages.nr2().suppress_db(), 33);
    dsp.tb_apf_gain->setValue(12);
    dsp.tb_apf_width->setValue(50);
    EXPECT_EQ(stages.apf().gain_db(), 12.0);
    EXPECT_EQ(stages.apf().width_hz(), 50.0);
    dsp.slider(Option::nb_level)->setValue(9);
    EXPECT_EQ(stages.blanker().level(), 9);
    dsp.slider(Option::volume)->setValue(-20);
    EXPECT_EQ(stages.level().volume_db(), -20);
}

TEST_F(DspPanelTest, SharpGivesTheCwBandsLongSets) {
    show_active();
    QTest::mouseClick(form->cw50_button, Qt::LeftButton);  // CW 50
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
    QTest::mouseClick(form->dsp_panel->ck_sharp, Qt::LeftButton);
    EXPECT_GT(state->active_taps.installed().size(), 800);
    QTest::mouseClick(form->ssb2400_button, Qt::LeftButton);  // SSB 2400 stays as it was
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
    QTest::mouseClick(form->dsp_panel->ck_sharp, Qt::LeftButton);
    QTest::mouseClick(form->cw50_button, Qt::LeftButton);
    EXPECT_EQ(state->active_taps.installed().size(), kFilterLength);
}

// With Notch on, a right click places a notch at 10 Hz a column (up to four)
// or removes the one it lands near; a left click still tunes in CW mode.
// With Notch off, a right click tunes, as any click does in CW mode.
TEST_F(DspPanelTest, RightClicksPlaceAndRemoveNotches) {
    show_active();
    DspPanel& dsp = *form->dsp_panel;
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);  // CW 400 at 600 Hz
    QTest::mouseClick(form->spectrum_box, Qt::RightButton, {}, QPoint(90, 50));
    EXPECT_EQ(state->cw_pitch, 900);  // Notch off: tunes
    EXPECT_TRUE(dsp.notches().empty());

    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);
    for (const int x : {100, 120, 140, 160, 180}) {
        QTest::mouseClick(form->spectrum_box, Qt::RightButton, {}, QPoint(x, 50));
    }
    EXPECT_EQ(dsp.notches(), (std::vector<int32_t>{1000, 1200, 1400, 1600}));  // the fifth is refused
    EXPECT_EQ(state->cw_pitch, 900);
    QTest::mouseClick(form->spectrum_box, Qt::RightButton, {}, QPoint(122, 50));  // near 1200: removed
    EXPECT_EQ(dsp.notches(), (std::vector<int32_t>{1000, 1400, 1600}));
    EXPECT_EQ(engine->path.notch_marks[1].load(), 1400);
    EXPECT_EQ(engine->path.notch_marks[3].load(), 0);
    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(state->cw_pitch, 700);  // the left click keeps its meaning

    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);  // off: no marks, the notches are kept for later
    EXPECT_EQ(engine->path.notch_marks[0].load(), 0);
    EXPECT_FALSE(engine->path.stages.enabled(StageId::notch));
    QTest::mouseClick(dsp.ck_notch, Qt::LeftButton);
    EXPECT_EQ(engine->path.notch_marks[0].load(), 1000);
}

// APF, Track, Decode and Sharp do nothing outside CW: greyed there, yet still
// settable; the decoded line does not outlive a change to SSB.
TEST_F(DspPanelTest, RowsIdleInTheModeAreGreyedAndTheDecodedLineClears) {
    DspPanel& dsp = *form->dsp_panel;
    auto idle = [&](const char* name) {
        auto* w = dsp.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w != nullptr && w->property("idle").toBool();
    };
    auto grey = [&](const char* name) {
        auto* w = dsp.findChild<QWidget*>(QString::fromLatin1(name));
        return w->palette().color(QPalette::Active, QPalette::WindowText) == QColor::fromRgb(DspPanel::kIdleText);
    };
    const char* cw_only[] = {"ck_apf", "ck_track", "ck_decode", "ck_sharp"};
    struct Step {
        QPushButton* button;
        bool cw;
    } steps[] = {{form->bypass_button, false}, {form->cw400_button, true}, {form->ssb2400_button, false}, {form->cw_manual_button, true}};
    for (const Step& step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        SCOPED_TRACE(step.button->text().toStdString());
        for (const char* name : cw_only) {
            EXPECT_EQ(idle(name), !step.cw) << name;
            EXPECT_EQ(grey(name), !step.cw) << name;
        }
        EXPECT_FALSE(idle("ck_nr2"));
        EXPECT_FALSE(grey("ck_nr2"));
    }
    QTest::mouseClick(form->ssb2400_button, Qt::LeftButton);  // SSB: APF can still be chosen
    QTest::mouseClick(dsp.ck_apf, Qt::LeftButton);
    EXPECT_TRUE(receiver->on(Option::apf));

    QTest::mouseClick(form->cw400_button, Qt::LeftButton);
    ASSERT_TRUE(receiver->set(Option::decode, 1));
    form->cw_row->l_decoded->setText(QStringLiteral("CQ DE DL1ABC  18 WPM"));
    QTest::mouseClick(form->cw200_button, Qt::LeftButton);  // CW to CW: kept
    EXPECT_FALSE(form->cw_row->l_decoded->text().isEmpty());
    QTest::mouseClick(form->ssb2400_button, Qt::LeftButton);
    EXPECT_TRUE(form->cw_row->l_decoded->text().isEmpty());
}

// Every caption and readout on the panel fits its widget in the panel's font.
TEST_F(DspPanelTest, EveryTextFitsItsWidget) {
    form->show();
    DspPanel& dsp = *form->dsp_panel;
    for (QCheckBox* box : dsp.findChildren<QCheckBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), text.width());
    }
    for (QLabel* label : dsp.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap()) continue;
        SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
}

}  // namespace
}  // namespace vortane::test
