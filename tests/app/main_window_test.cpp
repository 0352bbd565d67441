// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with real widgets, driven as a user drives it: mouse clicks,
// typing, slider keys and drags, clicks on the spectrum. No sound device
// exists in this test's ALSA configuration.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <functional>
#include <string>
#include <vector>

#include "app/dsp_panel.h"
#include "app/input_record_panel.h"
#include "app/midi_panel.h"
#include "app/profiles_panel.h"
#include "app/radio_panel.h"
#include "app/spectrum_box.h"
#include "dsp/fir_design.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

// Each test sends Qt input events to the window that the fixture built, then compares three
// things: what the widgets show, the fields of the shared state, and the coefficients installed
// for the audio path. The expected coefficients come from a fresh Hamming band-pass design with
// the edges worked out by hand, so a wrong edge shows up as unequal taps. Tests that send input
// call show_active first. Within a test the state carries over from step to step, so mode, pitch
// and bar positions set by earlier clicks are part of what later lines expect.
Taps designed(double low, double high) {
    DesignScratch scratch;
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, low, high, scratch);
    return taps;
}

// Asks the widget style where it draws the handle, because that place depends on the style, the
// slider's length and its current value. The result is in the slider's own coordinates, as the
// QTest mouse calls expect.
QPoint slider_handle_centre(QSlider* slider) {
    QStyleOptionSlider option;
    // This fills in only what is common to all widgets. Range, position and value have to be
    // copied by hand below, or the style would place the handle for an empty range instead of the
    // slider's real value.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.rect = slider->rect();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Replaces the text of a combo box by typing, as a user does after selecting it all.
void type_into(QComboBox* box, const QString& text) {
    box->setFocus();
    box->lineEdit()->selectAll();
    // The first key replaces the selected text, and without the selection it would be added to the
    // old text. The keys go to the box, which passes them on to its text field, so completion and
    // change signals run as for real typing.
    QTest::keyClicks(box, text);
}

using WindowStartUp = WindowTest;

// Looks at the window without calling show_active or sending any input, so the values are those
// left by construction alone.
TEST_F(WindowStartUp, ShowsTheStartUpDefaults) {
    EXPECT_EQ(form->windowTitle(), "Vortane - Orlesk");
    // The original 565 rows, the DSP panel, the input and recording group and
    // the profiles, MIDI and radio boxes below them.
    EXPECT_EQ(form->size(),
              QSize(663, 560 + DspPanel::kHeight + 7 + InputRecordPanel::kHeight + 7 + ProfilesPanel::kHeight + 7 +
                    MidiPanel::kHeight + 7 + RadioPanel::kHeight + 8));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());  // not resizable
    EXPECT_EQ(form->mode_label->text(), "Bypass");
    EXPECT_EQ(form->cw_width_readout->text(), "500");
    EXPECT_EQ(form->ssb_low_readout->text(), "300");
    EXPECT_EQ(form->ssb_high_readout->text(), "3000");
    EXPECT_EQ(form->pitch_box->currentText(), "600");
    // Text and index are checked separately because an editable box can show text that is no item
    // of its list, as "725" does in the typing test.
    EXPECT_EQ(form->pitch_box->currentIndex(), 2);
    EXPECT_EQ(form->averaging_box->currentText(), "8");
    EXPECT_EQ(form->averaging_box->currentIndex(), 3);
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    // Before any Start or Stop the indicator has the plain button colour. A click on Stop turns it
    // lime even when nothing was running, so this look exists only at the start.
    EXPECT_EQ(form->on_off_indicator->palette().color(QPalette::Window),
              form->palette().color(QPalette::Button));
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    EXPECT_TRUE(form->input_list->selectedItems().isEmpty());
    EXPECT_TRUE(form->output_list->selectedItems().isEmpty());
    EXPECT_EQ(form->cw_width_bar->value(), 500);
    EXPECT_EQ(form->ssb_low_bar->value(), 300);
    EXPECT_EQ(form->ssb_high_bar->value(), 3000);

    EXPECT_EQ(state->filter_mode, mode_bypass);
    EXPECT_EQ(state->cw_pitch, 600);
    EXPECT_EQ(state->avg_divisor, 8);
    // In Bypass the edges are 100 and 4000 although the SSB bars already read 300 and 3000. The
    // bars' positions do not reach the edges until a button or a bar event puts them to use;
    // likewise cw_width is 0 while its bar stands at 500.
    EXPECT_EQ(state->edge_low, 100);
    EXPECT_EQ(state->edge_high, 4000);
    EXPECT_EQ(state->cw_width, 0);
    EXPECT_EQ(state->active_taps.installed(), designed(100, 4000));
    EXPECT_NE(path->spectrum.fft_plan, nullptr);  // the spectrum was prepared
}

// Finds each control by object name, then checks its parent and caption. Renaming an object or
// moving it to another group box breaks this test even if the window looks the same.
TEST_F(WindowStartUp, ControlsCarryTheirNamesAndExactCaptions) {
    struct Named {
        const char* name;
        const char* parent;
        QString text;
    };
    // Captions are compared character by character, so the blanks around some group titles and the
    // one at the end of "CW_Man " count.
    const std::vector<Named> controls = {
        {"Button1", "GroupBox1", "Start"},    {"Button2", "GroupBox1", "Stop"},
        {"Button3", "GroupBox1", "Exit"},     {"Button8", "GroupBox1", "Bypass"},
        {"Button4", "GroupBox3", "CW 800"},   {"Button5", "GroupBox3", "CW 400"},
        {"Button6", "GroupBox3", "CW 200"},   {"Button7", "GroupBox3", "CW 100"},
        {"Button13", "GroupBox3", "CW 50"},   {"Button9", "GroupBox3", "SSB 1600"},
        {"Button10", "GroupBox3", "SSB 2000"}, {"Button11", "GroupBox3", "SSB 2400"},
        {"Button12", "GroupBox3", "SSB 2800"}, {"Button14", "GroupBox3", "SSB 3200"},
        {"Button15", "GroupBox3", "CW_Man "}, {"Button16", "GroupBox3", "SSB_Man"},
        {"GroupBox1", "Form1", ""},           {"GroupBox2", "Form1", ""},
        {"GroupBox3", "Form1", " Filters "},  {"GroupBox4", "Form1", " CW Manual Filter Bandwidth "},
        {"GroupBox5", "Form1", "Filter Mode"}, {"GroupBox6", "Form1", " SSB Manual Filter Bandwidth "},
        {"GroupBox7", "Form1", "CW Pitch"},   {"GroupBox8", "Form1", ""},
        {"GroupBox9", "Form1", "Spectrum Avg"}, {"Label1", "GroupBox2", "Audio Input"},
        {"Label2", "GroupBox2", "Audio Output"}, {"Label3", "GroupBox8", "Vortane"},
        {"Label5", "GroupBox8", "Autumn 2021"}, {"Label7", "GroupBox4", "Width"},
        {"Label8", "GroupBox6", "Min"},       {"Label9", "GroupBox6", "Max"},
        {"p_on_off", "Form1", "OFF"},
    };
    for (const Named& c : controls) {
        SCOPED_TRACE(c.name);
        // The search goes down through all levels of children, so it would also find a control in
        // the wrong group; the parent check below is what pins its place.
        QWidget* w = form->findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), c.text);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), c.text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), c.text);
        } else {
            // A widget that is no button, group box or label has no caption check here, so a row
            // naming one fails instead of passing with its text unread.
            ADD_FAILURE() << "unexpected kind of control";
        }
    }
    // For these names only existence is checked. EXPECT rather than ASSERT lets one run report all
    // the missing ones.
    for (const char* name : {"PaintBox1", "list_input", "list_output", "tb_cw", "tb_ssb_1",
                             "tb_ssb_2", "cb_pitch", "cb_avg", "Label4", "Label6", "Label10",
                             "Label11"}) {
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    }
    // The size matters beyond layout: with 513 by 105 pixels, (512, 104) is the last pixel, which
    // the picture test reads to see that the whole area is painted.
    EXPECT_EQ(form->spectrum_box->geometry(), QRect(8, 104, 513, 105));
}

TEST_F(WindowStartUp, NoDeviceMessageComesBeforeTheWindowOpens) {
    // Has to be an ASSERT, since the next lines index the first message. The message was raised
    // while the fixture set the window up, and window_shown records that the form was not yet
    // visible.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Pa_CountDevices() returns 0 device");
    EXPECT_FALSE(messages[0].window_shown);
    EXPECT_EQ(form->input_list->count(), 0);
    EXPECT_EQ(form->output_list->count(), 0);
    // The filter controls work all the same.
    show_active();
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);
    EXPECT_EQ(form->mode_label->text(), "CW");
    // Still the one message from start-up: choosing a filter without a device raises no complaint
    // of its own.
    EXPECT_EQ(messages.size(), 1u);
}

using WindowKeyboard = WindowTest;

// Starts on Button1 and tabs once per expected name. The list ends with Button1 again, which shows
// that the chain closes into a ring with no further stop. A new control that takes focus must be
// added here at its place.
TEST_F(WindowKeyboard, TabVisitsControlsInKeyboardOrder) {
    show_active();
    form->start_button->setFocus();
    const std::vector<QString> expected = {
        "Button1",  "Button2",  "Button3",  "Button8",  "list_input", "list_output",
        "Button4",  "Button5",  "Button6",  "Button7",  "Button13",   "Button9",
        "Button10", "Button11", "Button12", "Button14", "Button15",   "Button16",
        "tb_cw",    "tb_ssb_1", "tb_ssb_2", "cb_pitch", "cb_avg",
        // the DSP panel, left to right, top to bottom
        "ck_nb", "tb_nb", "ck_sharp", "ck_min_phase", "ck_notch", "ck_auto_notch", "ck_nr2", "tb_nr2", "ck_apf",
        "tb_apf_gain", "tb_apf_width", "ck_agc", "tb_volume", "ck_binaural", "ck_low_latency", "ck_db", "ck_track",
        "ck_decode", "ck_band_view",
        // the input and recording group
        "cb_channel", "b_record", "ck_record_input", "cb_record_format", "b_record_folder",
        // the profiles, the MIDI box
        "cb_profile", "b_profile_save", "b_profile_recall", "b_profile_rename", "b_profile_delete", "cb_midi_port",
        "b_midi_ports", "cb_midi_knob", "ck_midi_learn", "b_midi_clear",
        // the radio (off: the serial port's fields, not rigctld's address)
        "cb_radio", "sb_rig_model", "le_rig_port", "sb_rig_speed", "ck_follow_radio", "b_zero_beat", "cb_track_moves",
        "Button1",
    };
    std::vector<QString> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // An editable combo box takes focus in its text field.
        if (qobject_cast<QComboBox*>(focus->parentWidget())) focus = focus->parentWidget();
        visited.push_back(focus->objectName());
        // For a combo box the key goes to the box itself, as focus was moved up from its text
        // field above. The Tab after the last name is harmless because its target is not recorded.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The lists are compared whole after the walk, so one extra or missing stop shifts the names
    // after it; the first difference is the one to look at.
    EXPECT_EQ(visited, expected);
}

// A keyboard user presses the focused button with Space, Return or Enter.
TEST_F(WindowKeyboard, SpaceReturnAndEnterPressTheFocusedButton) {
    show_active();
    // The order of the rows matters: starting from Bypass, each row changes the mode (CW, SSB, CW,
    // Bypass), so a key that did nothing cannot pass on the mode left by the row before.
    const struct {
        QPushButton* button;
        Qt::Key key;
        int32_t mode;
        int32_t edge_high;  // -1: left as it was (Bypass keeps the edges)
    } cases[] = {
        {form->cw400_button, Qt::Key_Return, mode_cw, 800},     // CW 400 at pitch 600
        {form->ssb2400_button, Qt::Key_Enter, mode_ssb, 2400},   // SSB 2400
        {form->cw800_button, Qt::Key_Space, mode_cw, 1000},     // CW 800
        {form->bypass_button, Qt::Key_Return, mode_bypass, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.button->setFocus();
        QTest::keyClick(c.button, c.key);
        // Waits up to two seconds with the event loop running, so a click that takes effect only
        // after keyClick has returned still counts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->filter_mode.load() == c.mode; }, 2000));
        if (c.edge_high >= 0) {
            EXPECT_EQ(state->edge_high.load(), c.edge_high);
        }
    }
}

// Typing acts key by key: each key may complete the text to a list item, and the resulting number,
// if accepted, moves the pitch and redesigns the filter at once. With CW 400 the edges are the
// pitch minus and plus 200, so 700 gives 500 to 900 and 725 gives 525 to 925.
TEST_F(WindowKeyboard, TypedPitchIsReadAfterCompletion) {
    show_active();
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);  // CW 400
    type_into(form->pitch_box, "7");
    EXPECT_EQ(form->pitch_box->currentText(), "700");
    EXPECT_EQ(state->cw_pitch, 700);
    EXPECT_EQ(state->edge_low, 500);
    EXPECT_EQ(state->edge_high, 900);
    EXPECT_EQ(state->active_taps.installed(), designed(500, 900));

    // The next key replaces the completed tail: "72" starts no item, and is
    // below the pitch box's 100 Hz, so the pitch and the filter stay.
    QTest::keyClicks(form->pitch_box, "2");
    EXPECT_EQ(form->pitch_box->currentText(), "72");
    EXPECT_EQ(state->cw_pitch, 700);
    EXPECT_EQ(state->active_taps.installed(), designed(500, 900));
    QTest::keyClicks(form->pitch_box, "5");
    EXPECT_EQ(form->pitch_box->currentText(), "725");
    EXPECT_EQ(state->cw_pitch, 725);
    EXPECT_EQ(state->active_taps.installed(), designed(525, 925));
    EXPECT_EQ(form->pitch_box->count(), 9);  // nothing typed is added to the list

    // A pick from the list by arrow key is a change too.
    form->pitch_box->setCurrentIndex(2);
    // Index 2 is 600 Hz, so one Down reaches 650, and the lower edge becomes 650 - 200 = 450.
    QTest::keyClick(form->pitch_box, Qt::Key_Down);
    EXPECT_EQ(form->pitch_box->currentText(), "650");
    EXPECT_EQ(state->cw_pitch, 650);
    EXPECT_EQ(state->edge_low, 450);

    type_into(form->averaging_box, "16");
    EXPECT_EQ(state->avg_divisor, 16);
}

TEST_F(WindowKeyboard, SliderKeysStepByOneAndTwoAndSnapBack) {
    show_active();
    QTest::mouseClick(form->cw_manual_button, Qt::LeftButton);  // CW manual, width 500
    form->cw_width_bar->setFocus();
    QTest::keyClick(form->cw_width_bar, Qt::Key_Right);
    EXPECT_EQ(form->cw_width_readout->text(), "501");
    EXPECT_EQ(state->cw_width, 501);
    // The half width is a whole number: 501 / 2 = 250, so the edges are 350 and 850, the same as
    // for width 500. The readout and cw_width are what show the single step.
    EXPECT_EQ(state->active_taps.installed(), designed(350, 850));
    QTest::keyClick(form->cw_width_bar, Qt::Key_PageUp);
    EXPECT_EQ(form->cw_width_bar->value(), 503);
    EXPECT_EQ(state->cw_width, 503);

    // SSB manual: the lower bar sent past the upper one comes back.
    QTest::mouseClick(form->ssb_manual_button, Qt::LeftButton);
    form->ssb_low_bar->setFocus();
    // End sends the bar to its maximum, above the upper bar's 3000. The crossed pair is refused
    // and both bars return to the band in use.
    QTest::keyClick(form->ssb_low_bar, Qt::Key_End);
    EXPECT_EQ(form->ssb_low_bar->value(), 300);
    EXPECT_EQ(form->ssb_high_bar->value(), 3000);
    EXPECT_EQ(form->ssb_low_readout->text(), "300");
    EXPECT_EQ(form->ssb_high_readout->text(), "3000");
    EXPECT_EQ(state->active_taps.installed(), designed(300, 3000));

    // SSB 1600: the upper bar sent below the lower one shows the band in use.
    QTest::mouseClick(form->ssb1600_button, Qt::LeftButton);
    form->ssb_high_bar->setFocus();
    QTest::keyClick(form->ssb_high_bar, Qt::Key_Home);
    EXPECT_EQ(form->ssb_low_bar->value(), 300);
    // The preset leaves the bars where they were, so this one stood at 3000 before the key. It
    // comes back to 1600, the upper edge of the active filter, and not to its own earlier
    // position.
    EXPECT_EQ(form->ssb_high_bar->value(), 1600);
    EXPECT_EQ(form->ssb_high_readout->text(), "1600");
    EXPECT_EQ(state->active_taps.installed(), designed(300, 1600));
    EXPECT_EQ(form->mode_label->text(), "SSB");
}

using WindowMouse = WindowTest;

// The CW rows are the pitch of 600 minus and plus half the width, for example CW 50 gives 575 to
// 625. The SSB presets keep 300 as the lower edge and set the upper one. The manual rows take
// their numbers from the bars.
TEST_F(WindowMouse, EveryFilterButtonRunsItsHandler) {
    struct Case {
        QPushButton* TForm1::*button;
        int32_t mode;
        int32_t low, high;
        const char* label;
    };
    // Pitch 600, bars at 500 / 300 / 3000; starting from SSB 2000 so each
    // button visibly changes something.
    const std::vector<Case> cases = {
        {&TForm1::cw800_button, mode_cw, 200, 1000, "CW"},
        {&TForm1::cw400_button, mode_cw, 400, 800, "CW"},
        {&TForm1::cw200_button, mode_cw, 500, 700, "CW"},
        {&TForm1::cw100_button, mode_cw, 550, 650, "CW"},
        {&TForm1::cw50_button, mode_cw, 575, 625, "CW"},
        {&TForm1::ssb1600_button, mode_ssb, 300, 1600, "SSB"},
        {&TForm1::ssb2400_button, mode_ssb, 300, 2400, "SSB"},
        {&TForm1::ssb2800_button, mode_ssb, 300, 2800, "SSB"},
        {&TForm1::ssb3200_button, mode_ssb, 300, 3200, "SSB"},
        {&TForm1::cw_manual_button, mode_cw_man, 350, 850, "CW Man"},
        {&TForm1::ssb_manual_button, mode_ssb_man, 300, 3000, "SSB Man"},
        {&TForm1::bypass_button, mode_bypass, 300, 2000, "Bypass"},  // edges kept
    };
    show_active();
    for (const Case& c : cases) {
        QPushButton* button = (*form).*c.button;
        SCOPED_TRACE(button->objectName().toStdString());
        QTest::mouseClick(form->ssb2000_button, Qt::LeftButton);  // SSB 2000
        // Confirms the common starting point before each button; the Bypass row depends on it, as
        // its expected edges 300 and 2000 are those of SSB 2000.
        ASSERT_EQ(state->edge_high, 2000);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(state->filter_mode, c.mode);
        EXPECT_EQ(state->edge_low, c.low);
        EXPECT_EQ(state->edge_high, c.high);
        EXPECT_EQ(form->mode_label->text(), c.label);
        const bool bypass = c.mode == mode_bypass;
        // Bypass leaves the edge fields alone but installs the fixed 100 to 4000 design, so for
        // that row the taps and the edge fields deliberately disagree.
        EXPECT_EQ(state->active_taps.installed(),
                  bypass ? designed(100, 4000) : designed(std::max(c.low, 100), c.high));
    }
}

// The horizontal position sets the pitch at 10 Hz per pixel: x = 70 gives 700 Hz. Either mouse
// button works.
TEST_F(WindowMouse, ClickOnTheSpectrumTunesInCwMode) {
    show_active();
    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(state->cw_pitch, 600);  // Bypass: nothing happens

    QTest::mouseClick(form->cw100_button, Qt::LeftButton);  // CW 100
    QTest::mouseClick(form->spectrum_box, Qt::RightButton, {}, QPoint(70, 50));
    EXPECT_EQ(state->cw_pitch, 700);
    EXPECT_EQ(state->edge_low, 650);
    EXPECT_EQ(state->edge_high, 750);
    EXPECT_EQ(form->pitch_box->currentText(), "700");
    EXPECT_EQ(state->cw_width, 100);

    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, {}, QPoint(5, 10));
    // The pitch is shown padded to three characters, hence the leading blank. A click may go below
    // the 100 Hz that limits typed pitches: x = 5 gives 50 Hz.
    EXPECT_EQ(form->pitch_box->currentText(), " 50");
    // CW 100 around 50 Hz would span 0 to 100; the lower edge is raised to 100 for the design, so
    // both edges meet there.
    EXPECT_EQ(state->active_taps.installed(), designed(100, 100));
}

TEST_F(WindowMouse, SliderDragAndReleaseRaiseTheChangeHandler) {
    show_active();
    QTest::mouseClick(form->cw_manual_button, Qt::LeftButton);  // CW manual
    QSlider* bar = form->cw_width_bar;

    // Press and release on the handle without moving: the handler still runs
    // (seen through the readout the test scribbled over).
    form->cw_width_readout->setText("x");
    // The press must land on the handle, because a press on the groove can move the slider and
    // would no longer test a release without a change.
    const QPoint handle = slider_handle_centre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, handle);
    EXPECT_EQ(form->cw_width_readout->text(), "500");

    // A drag to the right designs on the way and ends with the new width.
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    QTest::mouseMove(bar, handle + QPoint(40, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, handle + QPoint(40, 0));
    const int32_t w = bar->value();
    // How far 40 pixels move the value depends on the style and the bar's length, so only the
    // direction is fixed and the later checks use the value reached.
    EXPECT_GT(w, 500);
    EXPECT_EQ(form->cw_width_readout->text(), QString::number(w));
    EXPECT_EQ(state->cw_width, w);
    // Halves are whole numbers here too: w = 561 would give 320 to 880. The expectation holds
    // while the lower edge stays at 100 or above, that is for widths up to 1001.
    EXPECT_EQ(state->active_taps.installed(), designed(600 - w / 2, 600 + w / 2));
}

TEST_F(WindowMouse, StopAndStartSwitchTheIndicator) {
    show_active();
    // Drops the start-up message about missing devices, so the counts below concern only the
    // clicks in this test.
    messages.clear();
    QTest::mouseClick(form->stop_button, Qt::LeftButton);  // Stop before any Start
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_EQ(form->on_off_indicator->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(state->running);

    // No device: Start reports that no stream could open, through the message
    // box (not a blocking dialog), and ends stopped: OFF on lime green.
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_EQ(form->on_off_indicator->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_FALSE(state->running);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].text.isEmpty());
    // Unlike the start-up message, this one comes while the window is visible.
    EXPECT_TRUE(messages[0].window_shown);

    // Stopped, so a second Start tries again; Stop leaves it off.
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(state->running);
    QTest::mouseClick(form->stop_button, Qt::LeftButton);
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_FALSE(state->running);
}

TEST_F(WindowMouse, ExitClosesTheWindowWithoutMessage) {
    show_active();
    // The start-up message would otherwise still be in the list and make the last check fail.
    messages.clear();
    QTest::mouseClick(form->exit_button, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.empty());
}

using WindowSpectrum = WindowTest;

TEST_F(WindowSpectrum, ShowsEachPublishedPictureWhole) {
    show_active();
    const QColor background = form->palette().color(QPalette::Window);
    // No picture has been published yet, so the box holds a null image and paints the window's
    // background.
    EXPECT_TRUE(form->spectrum_box->image().isNull());
    EXPECT_EQ(form->spectrum_box->grab().toImage().pixelColor(10, 10), background);

    // A picture as the audio thread leaves it: black field, one red column.
    SpectrumPicture& picture = path->pictures.back();
    std::fill(picture.pixels.begin(), picture.pixels.end(), kBlack);
    // Pixels are stored row by row, so y * width + 40 walks down column 40.
    for (int32_t y = 0; y < picture.height; ++y) picture.pixels[y * picture.width + 40] = kRed;
    path->pictures.publish();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->spectrum_box->image().isNull(); }, 2000));
    const QImage shown = form->spectrum_box->grab().toImage();
    EXPECT_EQ(shown.pixelColor(40, 50), QColor(255, 0, 0));
    // The neighbour of the red column must be pure black, which shows that the picture is drawn
    // pixel for pixel, without scaling or smoothing.
    EXPECT_EQ(shown.pixelColor(41, 50), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(512, 104), QColor(0, 0, 0));

    // The next picture replaces it.
    SpectrumPicture& next = path->pictures.back();
    // The back buffer is asked for again after publishing, not reached through the first
    // reference, and is filled completely so that nothing of an older picture remains.
    std::fill(next.pixels.begin(), next.pixels.end(), kLime);
    path->pictures.publish();
    // Waiting for a non-null image would succeed at once with the first picture, so the wait looks
    // for the new colour at a pixel that was red before.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->spectrum_box->image().pixelColor(40, 50) == QColor(0, 255, 0); }, 2000));
    EXPECT_EQ(form->spectrum_box->grab().toImage().pixelColor(0, 0), QColor(0, 255, 0));
}

}  // namespace
}  // namespace vortane::test
