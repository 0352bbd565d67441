// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI box in a real window on a private jackd, with a controller of the
// test's own (a JACK MIDI output port): the port picked from the list,
// Learn by moving a knob and clicking a control, knobs and buttons then
// working the window's controls through the model, and Clear.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/apply_options.h"
#include "app/dsp_panel.h"
#include "app/filter_buttons.h"
#include "app/midi_panel.h"
#include "receiver/midi_control.h"
#include "tests/app/window_fixture.h"
#include "tests/support/jack_midi_sender.h"
#include "tests/support/jack_server.h"

namespace vortane {
namespace {

using namespace std::chrono_literals;

bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class MidiPanelTest : public test::WindowTest {
protected:
    test::JackServer server_;
    test::JackMidiSender controller_{"knobs"};
};

TEST_F(MidiPanelTest, LearnByKnobAndClickThenKnobsWorkTheWindow) {
    MidiPanel& panel = *form->midi_panel;
    QCheckBox* nr2 = form->dsp_panel->check(Option::nr2);
    QSlider* volume = form->dsp_panel->slider(Option::volume);
    QPushButton* cw400 = (*form).*(filter_button_named("cw400")->member);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(MidiPanel::target_of(nr2).toStdString(), "nr2");
    EXPECT_EQ(MidiPanel::target_of(cw400).toStdString(), "preset:cw400");
    EXPECT_EQ(MidiPanel::target_of(form->start_button).toStdString(), "");  // Start drives nothing a knob can

    panel.list_ports();
    const int row = panel.cb_midi_port->findText(QString::fromStdString(controller_.port_name()));
    ASSERT_GE(row, 0);
    panel.cb_midi_port->setCurrentIndex(row);
    panel.cb_midi_port->activated(row);
    EXPECT_EQ(form->receiver().text(Option::midi_port), controller_.port_name());
    ASSERT_TRUE(panel.control().input().is_open()) << panel.control().status();
    ASSERT_TRUE(controller_.wait_connected());

    QTest::mouseClick(panel.ck_midi_learn, Qt::LeftButton);
    ASSERT_TRUE(panel.control().learning());
    QTest::mouseClick(nr2, Qt::LeftButton);  // nothing heard yet: the click neither binds nor toggles
    EXPECT_FALSE(nr2->isChecked());
    EXPECT_EQ(panel.l_midi->text().toStdString(), "move a knob first");

    controller_.send(0xB0, 21, 127);
    ASSERT_TRUE(until([&] { return panel.l_midi->text() == "cc 1/21: click a control"; })) << panel.l_midi->text().toStdString();
    QTest::mouseClick(nr2, Qt::LeftButton);
    EXPECT_FALSE(nr2->isChecked()) << "the learning click binds without toggling";
    EXPECT_EQ(panel.l_midi->text().toStdString(), "cc 1/21 \u2192 nr2");

    panel.cb_midi_knob->setCurrentIndex(static_cast<int>(KnobEncoding::twos_complement));
    controller_.send(0xB0, 22, 1);
    ASSERT_TRUE(until([&] { return panel.control().heard().has_value(); }));
    QTest::mouseClick(volume, Qt::LeftButton);
    controller_.send(0x90, 60, 100);
    ASSERT_TRUE(until([&] { return panel.control().heard().has_value(); }));
    QTest::mouseClick(cw400, Qt::LeftButton);
    EXPECT_EQ(form->filter_in_use(), "bypass");
    QTest::mouseClick(panel.ck_midi_learn, Qt::LeftButton);
    ASSERT_FALSE(panel.control().learning());
    EXPECT_EQ(panel.l_midi->text().toStdString(), "3 mappings");

    controller_.send(0xB0, 21, 0);
    controller_.send(0xB0, 21, 127);
    EXPECT_TRUE(until([&] { return nr2->isChecked(); }));
    EXPECT_TRUE(form->receiver().on(Option::nr2));
    const int before = volume->value();
    controller_.send(0xB0, 22, 125);  // three steps down
    EXPECT_TRUE(until([&] { return volume->value() == before - 3; })) << volume->value();
    controller_.send(0x90, 60, 100);
    EXPECT_TRUE(until([&] { return form->filter_in_use() == "cw400"; }));

    std::ifstream kept(midi_file_path().toStdString());
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_NE(text.str().find("cc 1/21 nr2 absolute\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("cc 1/22 volume twos-complement\n"), std::string::npos);
    EXPECT_NE(text.str().find("note 1/60 preset:cw400\n"), std::string::npos);

    QTest::mouseClick(panel.b_midi_clear, Qt::LeftButton);
    EXPECT_TRUE(panel.control().map().empty());
    controller_.send(0xB0, 21, 0);
    controller_.send(0xB0, 21, 127);
    until([] { return false; });
    EXPECT_TRUE(nr2->isChecked());
}

// --midi picks the controller as the list would, after the kept settings;
// one that is not there is said in the box, and the window still opens.
TEST_F(MidiPanelTest, CommandLinePicksTheController) {
    MidiPanel& panel = *form->midi_panel;
    WindowOptions options;
    options.midi = "KNOBS";
    apply_options(*form, options);
    ASSERT_TRUE(panel.control().input().is_open()) << panel.control().status();
    EXPECT_EQ(panel.cb_midi_port->currentText().toStdString(), "KNOBS");
    EXPECT_EQ(panel.control().input().source(), controller_.port_name());
    options.midi = "pedals";
    apply_options(*form, options);
    EXPECT_FALSE(panel.control().input().is_open());
    EXPECT_EQ(panel.l_midi->text().toStdString(), "MIDI: no MIDI source contains 'pedals'");
}

}  // namespace
}  // namespace vortane
