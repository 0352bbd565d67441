// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows beyond its controls' own texts: the filter button in
// use stays marked, every DSP slider has a readout with its unit, a line
// names the devices a Start will use, and the weighted spectrum carries
// frequency labels as the decibel one does.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include "app/dsp_panel.h"
#include "app/filter_buttons.h"
#include "app/input_record_panel.h"
#include "app/spectrum_box.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using WindowView = WindowTest;

TEST_F(WindowView, OnlyTheButtonOfTheFilterInUseIsMarked) {
    EXPECT_EQ(form->filter_in_use(), "bypass");  // the start-up filter
    for (int round = 0; round < 2; ++round) {     // a second press keeps the mark
        for (const FilterButton& row : kFilterButtons) {
            SCOPED_TRACE(row.object_name);
            QPushButton* pressed = (*form).*row.member;
            pressed->click();
            EXPECT_EQ(form->filter_in_use(), row.name);
            for (const FilterButton& other : kFilterButtons) {
                EXPECT_EQ(((*form).*other.member)->isChecked(), &other == &row) << other.object_name;
            }
        }
    }
}

TEST_F(WindowView, EveryDspSliderShowsItsValueWithItsUnit) {
    struct Case {
        QSlider* DspPanel::*slider;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {&DspPanel::tb_nr2, 35, "NR2 35 dB"},
        {&DspPanel::tb_apf_gain, 6, "gain 6 dB"},
        {&DspPanel::tb_apf_width, 55, "width 55 Hz"},
    };
    DspPanel& dsp = *form->dsp_panel;
    for (const Case& c : cases) {
        QSlider* slider = dsp.*c.slider;
        SCOPED_TRACE(slider->objectName().toStdString());
        auto* readout = dsp.findChild<QLabel*>(slider->objectName() + "_value");
        ASSERT_NE(readout, nullptr);
        slider->setValue(c.value);
        EXPECT_EQ(readout->text(), c.shown);
        // Under its slider, clear of the status line.
        EXPECT_GE(readout->geometry().top(), slider->geometry().bottom());
        EXPECT_LT(readout->geometry().bottom(), dsp.l_status->geometry().top());
    }
    // Every slider of the panel has one, also sliders this test does not know.
    for (const QSlider* slider : dsp.findChildren<QSlider*>()) {
        EXPECT_NE(dsp.findChild<QLabel*>(slider->objectName() + "_value"), nullptr) << slider->objectName().toStdString();
    }
}

TEST_F(WindowView, TheDevicesInUseAreNamed) {
    auto* line = form->devices_group->findChild<QLabel*>("l_devices");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "In use: system default \u2192 system default");
    for (const char* name : {"radio", "usb", "speaker"}) {
        form->input_list->addItem(name);
        form->output_list->addItem(name);
    }
    form->input_list->setCurrentRow(1);
    form->output_list->setCurrentRow(2);
    EXPECT_EQ(line->text(), "In use: usb \u2192 speaker");
    form->output_list->clearSelection();
    EXPECT_EQ(line->text(), "In use: usb \u2192 system default");
    // The line stays inside its group, below the lists.
    EXPECT_GT(line->geometry().top(), form->output_list->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), form->devices_group->height());
}

TEST_F(WindowView, TheWeightedSpectrumHasFrequencyLabels) {
    ASSERT_FALSE(form->dsp_panel->ck_db->isChecked());
    form->show();
    SpectrumPicture& picture = path->pictures.back();
    std::fill(picture.pixels.begin(), picture.pixels.end(), kBlack);
    path->pictures.publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->spectrum_box->image().isNull(); }, 2000));
    const QImage shown = form->spectrum_box->grab().toImage();
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        int inked = 0;
        // Right of the grid line's top, above the trace area (rows 0..9).
        for (int y = 0; y < 10; ++y) {
            for (int x = k * 100 + 1; x < k * 100 + 26; ++x) inked += shown.pixelColor(x, y) != QColor(0, 0, 0);
        }
        EXPECT_GT(inked, 5);
        // Nothing where the trace of the noise floor runs.
        for (int y = kPictureHeight - 20; y < kPictureHeight; ++y) {
            for (int x = k * 100 - 15; x < k * 100 + 15; ++x) ASSERT_EQ(shown.pixelColor(x, y), QColor(0, 0, 0));
        }
    }
    // Nothing else is drawn over the picture: the top left stays black.
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(0, 0, 0));
}

TEST_F(WindowView, TheChannelBoxChoosesTheInputChannelHeard) {
    QComboBox* box = form->input_panel().cb_channel;
    EXPECT_EQ(box->currentText(), "Right");  // the program's own channel
    EXPECT_EQ(path->input_channel.load(), kRightChannel);
    box->setCurrentIndex(box->findText("Left"));
    EXPECT_EQ(path->input_channel.load(), kLeftChannel);
    box->setCurrentIndex(box->findText("Right"));
    EXPECT_EQ(path->input_channel.load(), kRightChannel);
}

}  // namespace
}  // namespace vortane::test
