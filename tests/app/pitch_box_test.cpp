// SPDX-License-Identifier: GPL-3.0-or-later
// The pitch box refuses pitches outside 100..4000 Hz as the command line does:
// the pitch in use and the filter stay, the box says why, and leaving the box
// (or pressing a preset that reads it) brings the accepted text back.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dsp_panel.h"
#include "app/pitch_box_guard.h"
#include "app/spectrum_box.h"
#include "dsp/filter_taps.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using PitchBox = WindowTest;

// Replaces the box's text in one user edit, as a paste does (typed key by
// key, "5000" would pass through "500", a pitch in range).
void type_over(QComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    if (text.isEmpty()) {
        box->lineEdit()->del();
    } else {
        box->lineEdit()->insert(text);
    }
}

TEST_F(PitchBox, RefusesPitchesOutsideTheFilterBand) {
    struct Case {
        const char* typed;
        bool accepted;
        int32_t pitch;  // in use afterwards, in CW 400 from 600 Hz
    };
    const Case cases[] = {
        {"5000", false, 600}, {"4001", false, 600}, {"99", false, 600}, {"-700", false, 600},
        {"abc", false, 600},  {"", false, 600},     {"100", true, 100}, {"4000", true, 4000},
        {"1234", true, 1234},
    };
    show_active();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form->pitch_box->setEditText("600");
        form->pitch_guard().remember_current();
        form->cw400_button->click();  // CW 400 at 600 Hz
        const Taps before = state->active_taps.installed();
        form->pitch_box->setFocus();

        type_over(form->pitch_box, QString::fromLatin1(c.typed));
        EXPECT_EQ(state->cw_pitch, c.pitch);
        EXPECT_EQ(state->edge_low, c.pitch - 200);
        if (c.accepted) {
            EXPECT_TRUE(form->pitch_box->toolTip().isEmpty());
            EXPECT_TRUE(form->pitch_guard().refusal().isEmpty());
        } else {
            EXPECT_EQ(state->active_taps.installed(), before);
            EXPECT_TRUE(form->pitch_box->toolTip().contains("100\u20264000 Hz")) << form->pitch_box->toolTip().toStdString();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return form->dsp_panel->l_status->text().contains("refused"); }, 2000));
        }

        // Leaving the box: a refused text gives way to the pitch in use.
        form->start_button->setFocus();
        EXPECT_EQ(read_leading_int(form->pitch_box->currentText().toStdString()), c.pitch);
        EXPECT_TRUE(form->pitch_box->toolTip().isEmpty());
    }
}

// Presets, the averaging box and the CW bar read the box without leaving it
// (a keyboard shortcut, a bar moved by the program): they see the accepted
// pitch, never the refused text.
TEST_F(PitchBox, ReadersOfTheBoxNeverSeeARefusedText) {
    show_active();
    struct Case {
        const char* name;
        void (*act)(TForm1&);
        int32_t mode;
    };
    const Case cases[] = {
        {"CW 100", [](TForm1& f) { f.cw100_button->click(); }, mode_cw},
        {"CW manual", [](TForm1& f) { f.cw_manual_button->click(); }, mode_cw_man},
        {"averaging", [](TForm1& f) { f.cb_avgChange(); }, mode_cw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->cw400_button->click();  // CW 400
        form->pitch_box->setFocus();
        type_over(form->pitch_box, "800");
        ASSERT_EQ(state->cw_pitch, 800);
        QTest::keyClicks(form->pitch_box->lineEdit(), "0");  // 8000 Hz: refused
        ASSERT_EQ(form->pitch_box->currentText(), "8000");
        c.act(*form);
        EXPECT_EQ(state->filter_mode, c.mode);
        EXPECT_EQ(state->cw_pitch, 800);
        EXPECT_EQ(form->pitch_box->currentText(), "800");
    }

    // A click on the spectrum after a refusal writes its own pitch, which stands.
    form->cw400_button->click();
    form->pitch_box->setFocus();
    type_over(form->pitch_box, "9000");
    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(state->cw_pitch, 700);
    form->cw400_button->click();
    EXPECT_EQ(state->cw_pitch, 700);
    EXPECT_EQ(form->pitch_box->currentText(), "700");
}

}  // namespace
}  // namespace vortane::test
