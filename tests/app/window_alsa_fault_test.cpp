// SPDX-License-Identifier: GPL-3.0-or-later
// The window's stream on userspace ALSA file devices that fail under it: a
// capture device whose file disappears while it streams, and a playback
// device whose file system is full (its file is /dev/full, where every
// write fails with ENOSPC; no mount needed).
//
// What ALSA and PortAudio do there:
// - the file plugin opened the capture file at Start and keeps reading the
//   open file after it is unlinked: the stream runs on without a word, and
//   only the next Start fails (PortAudio then says "Illegal combination of
//   I/O devices", as the capture half cannot open);
// - a write that fails ends PortAudio's ALSA thread after the first buffer:
//   the stream stops, and the window's watch shows OFF and the message.
// Each step that could hang runs under a watchdog.
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <filesystem>
#include <memory>

#include "tests/app/device_rows.h"
#include "tests/app/jack_signal.h"
#include "tests/app/watchdog.h"
#include "tests/app/window_fixture.h"
#include "tests/support/alsa_sandbox.h"

namespace vortane::test {
namespace {

using std::chrono::seconds;

class WindowAlsaFault : public WindowTest {
protected:
    void SetUp() override {
        test_application();  // its own ALSA configuration first, the sandbox's after it
        sandbox = std::make_unique<AlsaSandbox>(std::vector<SandboxDevice>{
            {"radio", DeviceKind::capture, interleave({}, noise(4 * kSampleRate, 3000, 5))},
            {"speaker", DeviceKind::playback, {}},
        });
    }

    void TearDown() override {
        WindowTest::TearDown();
        sandbox.reset();
    }

    void open_window() {
        WindowTest::SetUp();
        show_active();
    }

    void start_radio_to_speaker() {
        ASSERT_TRUE(pick_row(form->input_list, "radio"));
        ASSERT_TRUE(pick_row(form->output_list, "speaker"));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        ASSERT_EQ(form->on_off_indicator->text(), "ON");
        ASSERT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 5; }, 5000));
    }

    // Streams for half a second (the window watching it) and reports whether
    // callbacks still came at the end.
    bool still_streaming() {
        QTest::qWait(500);
        const uint64_t before = audio->health.callbacks.load();
        return QTest::qWaitFor([&] { return audio->health.callbacks.load() > before; }, 1000);
    }

    std::unique_ptr<AlsaSandbox> sandbox;
};

TEST_F(WindowAlsaFault, CaptureFileRemovedWhileStreamingGoesOnUnnoticed) {
    open_window();
    start_radio_to_speaker();
    ASSERT_TRUE(std::filesystem::remove(sandbox->input_file("radio")));
    const bool streaming = still_streaming();
    std::printf("[ observed ] capture file removed: stream %s, running %d, %zu messages, %llu callbacks\n",
                streaming ? "goes on" : "stopped", state->running.load() ? 1 : 0, messages.size(),
                static_cast<unsigned long long>(audio->health.callbacks.load()));
    EXPECT_TRUE(streaming);
    EXPECT_TRUE(state->running.load());
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    // Start again opens the file afresh: it is gone now, so the start fails
    // with a message and ends OFF.
    Watchdog watchdog("Stop and Start on the missing file", seconds(20));
    QTest::mouseClick(form->stop_button, Qt::LeftButton);
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    std::printf("[ observed ] Start without the file: %s, %zu messages%s%s\n",
                form->on_off_indicator->text().toStdString().c_str(), messages.size(), messages.empty() ? "" : ": ",
                messages.empty() ? "" : messages.back().text.toStdString().c_str());
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_FALSE(state->running.load());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("PortAudio error: ")) << messages[0].text.toStdString();
    QTest::mouseClick(form->exit_button, Qt::LeftButton);
    form.reset();
    receiver.reset();
}

TEST_F(WindowAlsaFault, PlaybackOnAFullFileSystemStopsTheStreamWithAMessage) {
    std::filesystem::create_symlink("/dev/full", sandbox->output_file("speaker"));
    open_window();
    ASSERT_TRUE(pick_row(form->input_list, "radio"));
    ASSERT_TRUE(pick_row(form->output_list, "speaker"));
    QElapsedTimer since_start;
    since_start.start();
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    const bool noticed = QTest::qWaitFor([&] { return !messages.empty(); }, 1000);
    std::printf("[ observed ] playback into a full file system: stopped after %llu callbacks, shown %lld ms "
                "after Start\n",
                static_cast<unsigned long long>(audio->health.callbacks.load()),
                static_cast<long long>(since_start.elapsed()));
    ASSERT_TRUE(noticed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("The audio stream stopped: radio / speaker: "))
        << messages[0].text.toStdString();
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_EQ(form->on_off_indicator->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_FALSE(state->running.load());

    // Once the disk has room again, Start works.
    Watchdog watchdog("Start after the disk was freed, Exit", seconds(20));
    std::filesystem::remove(sandbox->output_file("speaker"));
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 20; }, 5000));
    EXPECT_EQ(messages.size(), 1u);
    QTest::mouseClick(form->exit_button, Qt::LeftButton);  // Exit
    form.reset();
    receiver.reset();
}

}  // namespace
}  // namespace vortane::test
