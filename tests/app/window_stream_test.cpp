// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a running stream on an ALSA device that records
// silence and discards what it plays: the audio thread's pictures reach the
// spectrum area, and closing the window stops the stream.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/spectrum_box.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using WindowStream = WindowTest;

TEST_F(WindowStream, RunningStreamPaintsTheSpectrumAndCloseStopsIt) {
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_EQ(form->input_list->count(), 1);
    ASSERT_EQ(form->output_list->count(), 1);
    show_active();
    QTest::mouseClick(form->input_list->viewport(), Qt::LeftButton, {},
                      form->input_list->visualItemRect(form->input_list->item(0)).center());
    QTest::mouseClick(form->output_list->viewport(), Qt::LeftButton, {},
                      form->output_list->visualItemRect(form->output_list->item(0)).center());
    ASSERT_EQ(form->input_list->selectedItems().size(), 1);

    QTest::mouseClick(form->start_button, Qt::LeftButton);  // Start
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    EXPECT_EQ(form->on_off_indicator->text(), "ON");

    // Silence: a black field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->spectrum_box->image().isNull(); }, 5000));
    const QImage shown = form->spectrum_box->grab().toImage();
    EXPECT_EQ(shown.pixelColor(255, 10), QColor(0, 0, 0));
    EXPECT_EQ(shown.size(), QSize(513, 105));

    // Closing by the close box stops the stream: no picture comes afterwards.
    // (The window's own spectrum poll is stopped so only this test takes
    // pictures; the window has other timers, so it is found by name.)
    form->close();
    EXPECT_FALSE(form->isVisible());
    auto* poll = form->findChild<QTimer*>(QStringLiteral("SpectrumPoll"));
    ASSERT_NE(poll, nullptr);
    poll->stop();
    path->pictures.fetch();
    EXPECT_FALSE(path->pictures.fetch());
    QTest::qWait(300);
    EXPECT_FALSE(path->pictures.fetch());
}

}  // namespace
}  // namespace vortane::test
