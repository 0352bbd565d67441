// SPDX-License-Identifier: GPL-3.0-or-later
// The Radio box on a real window, linked to a real rigctld with hamlib's
// dummy radio: the dial and mode shown, the link's trouble said and gone
// again, Shift+click and Zero-beat, and the window's own thread going on
// while the daemon is frozen.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <functional>

#include "app/radio_panel.h"
#include "app/spectrum_box.h"
#include "tests/app/window_fixture.h"
#include "tests/support/rigctld_server.h"

namespace vortane::test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the window's event loop until done (generous: this is about what is
// shown, not how fast; bench/measure/radio_link measures that).
bool shown_within(const std::function<bool()>& done, int ms = 15000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

using RadioPanelTest = WindowTest;

TEST_F(RadioPanelTest, ShowsTheDialAndModeAndTheLinksTroubleUntilItIsBack) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    RadioPanel& radio = *form->radio_panel;
    EXPECT_FALSE(radio.le_rigctld->isVisible() && radio.le_rigctld->isVisibleTo(form.get()));
    radio.cb_radio->setCurrentIndex(2);
    EXPECT_TRUE(radio.le_rigctld->isVisibleTo(form.get()));
    EXPECT_FALSE(radio.le_rig_port->isVisibleTo(form.get()));
    radio.le_rigctld->setText(QString::fromStdString(server.address()));
    radio.le_rigctld->editingFinished();  // as when the typing ends
    EXPECT_EQ(receiver->value(Option::radio), 2);
    EXPECT_EQ(receiver->text(Option::rigctld), server.address());

    const auto dial = [&] { return radio.l_radio_dial->text(); };
    ASSERT_TRUE(shown_within([&] { return dial() == QStringLiteral("7 030.000 kHz  CW"); })) << dial().toStdString();
    server.tune(14'060'500, "CWR");
    EXPECT_TRUE(shown_within([&] { return dial() == QStringLiteral("14 060.500 kHz  CW-R"); }));

    // Frozen: the window says so and goes on; thawed: the dial is back.
    server.freeze();
    EXPECT_TRUE(shown_within([&] { return radio.l_radio_note->text().startsWith("Radio: not answering"); }));
    EXPECT_FALSE(radio.l_radio_dial->isEnabled());
    server.thaw();
    EXPECT_TRUE(shown_within([&] { return radio.l_radio_note->text().isEmpty() && radio.l_radio_dial->isEnabled(); }))
        << radio.l_radio_note->text().toStdString();

    // Off: no dial, nothing linked.
    radio.cb_radio->setCurrentIndex(0);
    EXPECT_TRUE(shown_within([&] { return dial().isEmpty(); }));
    EXPECT_EQ(receiver->radio().state, RadioState::off);
}

TEST_F(RadioPanelTest, ShiftClickRetunesTheRadioAndAPlainClickStillTunesThePitch) {
    RigctldServer server;
    server.tune(14'060'000, "LSB");
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);  // CW 400, pitch 600
    receiver->set_text(Option::rigctld, server.address());
    receiver->set(Option::radio, 2);
    EXPECT_EQ(form->radio_panel->cb_radio->currentIndex(), 2);
    ASSERT_TRUE(shown_within([&] { return receiver->radio_connected(); }));

    // At column 70, 700 Hz: in LSB the tone falls with the dial, so the dial goes down by 100 Hz.
    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, Qt::ShiftModifier, QPoint(70, 50));
    EXPECT_TRUE(shown_within([&] { return server.dial_hz() == 14'059'900; })) << server.dial_hz();
    EXPECT_EQ(receiver->value(Option::pitch), 600);

    QTest::mouseClick(form->spectrum_box, Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    EXPECT_EQ(receiver->value(Option::pitch), 700);

    // The Zero-beat key says what it did (here: no tone heard, so nothing).
    show_active();
    server.tune(7'200'000, "AM");
    ASSERT_TRUE(shown_within([&] { return receiver->radio().mode == RadioMode::am; }));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(shown_within([&] { return form->radio_panel->l_radio_note->text().contains("no sideband"); }))
        << form->radio_panel->l_radio_note->text().toStdString();
}

}  // namespace
}  // namespace vortane::test
