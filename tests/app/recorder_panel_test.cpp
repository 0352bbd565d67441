// SPDX-License-Identifier: GPL-3.0-or-later
// The Record switch in the window: blocks that run through the path while it
// is on land in a file in the chosen folder, the status line shows the time
// recorded and then where it went; a folder that cannot be written gives a
// message and leaves the switch off; a disk that fills up turns the switch
// off with a message, and what was recorded stays.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "app/dsp_panel.h"
#include "app/input_record_panel.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using RecorderPanel = WindowTest;

void feed(SignalPath& path, int blocks) {
    std::vector<int16_t> in(2 * kBlockLength, 1000), out(2 * kBlockLength);
    for (int b = 0; b < blocks; ++b) audio_callback(in.data(), out.data(), kBlockLength, path);
}

TEST_F(RecorderPanel, RecordsIntoTheChosenFolderAndSaysWhere) {
    QTemporaryDir dir;
    InputRecordPanel& panel = form->input_panel();
    panel.set_folder(dir.path());
    panel.cb_record_format->setCurrentIndex(panel.cb_record_format->findText("WAV"));
    QLabel* status = form->dsp_panel->l_status;

    panel.b_record->click();
    ASSERT_TRUE(panel.b_record->isChecked());
    EXPECT_FALSE(panel.cb_record_format->isEnabled());  // fixed while recording
    feed(*path, 25);  // 2.5 s
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text().contains("REC 0:02"); }, 3000))
        << status->text().toStdString();

    panel.b_record->click();
    EXPECT_FALSE(engine->recorder.recording());
    EXPECT_TRUE(panel.cb_record_format->isEnabled());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith("vortane-") && files[0].endsWith(".wav")) << files[0].toStdString();
    EXPECT_EQ(engine->recorder.frames_written(), 25 * kBlockLength);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text().contains("saved " + files[0]); }, 3000))
        << status->text().toStdString();
}

TEST_F(RecorderPanel, AFolderThatCannotBeMadeLeavesTheSwitchOff) {
    InputRecordPanel& panel = form->input_panel();
    panel.set_folder("/proc/no-such-folder");
    const size_t before = messages.size();
    panel.b_record->click();
    EXPECT_FALSE(panel.b_record->isChecked());
    EXPECT_FALSE(engine->recorder.recording());
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_TRUE(messages.back().text.startsWith("Recording could not start")) << messages.back().text.toStdString();
}

// The file-size limit stands for a full disk: writes past it fail (EFBIG).
TEST_F(RecorderPanel, AFullDiskTurnsTheSwitchOffWithAMessageAndKeepsTheFile) {
    QTemporaryDir dir;
    InputRecordPanel& panel = form->input_panel();
    panel.set_folder(dir.path());
    panel.cb_record_format->setCurrentIndex(panel.cb_record_format->findText("WAV"));
    const size_t before = messages.size();
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100000;  // 50000 frames: about 1 s
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    panel.b_record->click();
    ASSERT_TRUE(panel.b_record->isChecked());
    for (int i = 0; i < 300 && panel.b_record->isChecked(); ++i) {
        feed(*path, 2);
        QTest::qWait(20);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_xfsz);

    EXPECT_FALSE(panel.b_record->isChecked());
    EXPECT_TRUE(panel.cb_record_format->isEnabled());
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_TRUE(messages.back().text.contains("The recording stopped")) << messages.back().text.toStdString();
    EXPECT_TRUE(messages.back().text.contains("File too large")) << messages.back().text.toStdString();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(messages.back().text.contains(files[0])) << messages.back().text.toStdString();
    EXPECT_GT(QFileInfo(dir.filePath(files[0])).size(), 90000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->dsp_panel->l_status->text().contains("kept in " + files[0]); },
                                3000))
        << form->dsp_panel->l_status->text().toStdString();

    // Recording again starts a new file and leaves the kept one as it is.
    panel.b_record->click();
    feed(*path, 5);
    panel.b_record->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(QFileInfo(dir.filePath(files[0])).size() > 90000);
}

}  // namespace
}  // namespace vortane::test
