// SPDX-License-Identifier: GPL-3.0-or-later
// The window's stream on a JACK device when things go wrong or are done many
// times: Start and Stop again and again, the server killed under a running
// stream and brought back, or hung under one. Each step that could hang runs
// under a watchdog.
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/dsp_panel.h"
#include "audio/bounded_call.h"
#include "tests/app/filter_timeline.h"
#include "tests/app/jack_signal.h"
#include "audio/jack_stream.h"
#include "tests/app/jack_window_fixture.h"
#include "tests/support/signal_delay.h"
#include "tests/app/watchdog.h"

namespace vortane::test {
namespace {

using std::chrono::seconds;

size_t open_fds() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

using WindowJack = JackWindowTest;

TEST_F(WindowJack, TwoHundredStartStopCyclesLeakNeitherFilesNorMemory) {
    show_active();
    ASSERT_TRUE(pick_row(form->input_list, "system"));
    ASSERT_TRUE(pick_row(form->output_list, "system"));
    auto cycle = [&] {
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        const uint64_t callbacks = audio->health.callbacks.load();
        QTest::mouseClick(form->stop_button, Qt::LeftButton);
        return callbacks;
    };
    Watchdog watchdog("200 Start/Stop cycles", seconds(240));
    for (int i = 0; i < 20; ++i) cycle();  // warm-up: the library's and Qt's one-time allocations
    const size_t fds_before = open_fds();
    const long rss_before = resident_kib();
    int ran = 0;
    for (int i = 0; i < 200; ++i) {
        if (cycle() > 0) ++ran;
        ASSERT_EQ(form->on_off_indicator->text(), "OFF");
    }
    const size_t fds_after = open_fds();
    const long rss_after = resident_kib();
    std::printf("[ figures  ] 200 cycles after 20: open files %zu -> %zu, resident %ld KiB -> %ld KiB; "
                "%d streams had run callbacks when stopped\n",
                fds_before, fds_after, rss_before, rss_after, ran);
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    EXPECT_GT(ran, 150);  // Start returns once the host's stream runs; a buffer lasts 100 ms
    EXPECT_LE(fds_after, fds_before + 2);
#ifndef VORTANE_SOAK_DEFAULT_SECONDS
    // Sanitizers keep their own records of every thread and allocation: the
    // figure is printed there, not bounded.
    EXPECT_LE(rss_after, rss_before + 4096);
#endif
}

TEST_F(WindowJack, JackAndAlsaRowsTogetherAreRefused) {
    show_active();
    ASSERT_TRUE(pick_row(form->input_list, "system"));
    ASSERT_TRUE(pick_row(form->output_list, "default"));
    QTest::mouseClick(form->start_button, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), "PortAudio error: Illegal combination of I/O devices\n");
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_FALSE(state->running.load());
    EXPECT_EQ(audio->stream, nullptr);
}

// A hung server (SIGSTOP): the window keeps running its event loop (the
// status line changes while the server hangs), shows the stall, then turns
// OFF with a message; Stop, Start and Exit come back within their limits.
TEST_F(WindowJack, HungServerShowsAStallThenOffAndNeverFreezesTheWindow) {
    show_active();
    start_on_jack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 3; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->dsp_panel->l_status->text().startsWith("Latency "); }, 2000));

    ASSERT_EQ(kill(server->pid(), SIGSTOP), 0);
    QElapsedTimer since_stop;
    since_stop.start();
    const bool stall_shown = QTest::qWaitFor(
        [&] { return form->dsp_panel->l_status->text().startsWith(QString::fromUtf8("Stalled \u00b7 dropouts ")); },
        3000);
    EXPECT_TRUE(stall_shown) << form->dsp_panel->l_status->text().toStdString();
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    const bool off = QTest::qWaitFor([&] { return form->on_off_indicator->text() == "OFF" && !messages.empty(); }, 8000);
    std::printf("[ figures  ] hung server: stall shown %s, OFF after %lld ms\n", stall_shown ? "yes" : "no",
                static_cast<long long>(since_stop.elapsed()));
    ASSERT_TRUE(off) << "still ON " << since_stop.elapsed() << " ms after the server hung";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("The audio stream stopped: system / system: the JACK server has run no "
                                            "cycle for "))
        << messages[0].text.toStdString();
    EXPECT_EQ(form->dsp_panel->l_status->text(), "Stopped");

    {
        Watchdog watchdog("Start and Stop on a hung server", seconds(20));
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        EXPECT_LT(took.elapsed(), 7000);
        EXPECT_EQ(form->on_off_indicator->text(), "OFF");
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text.toStdString(), "The JACK server did not answer within 5 s. Is it hung?\n");
        QTest::mouseClick(form->stop_button, Qt::LeftButton);
    }
    // Once the server answers again, the calls it held finish before Exit.
    ASSERT_EQ(kill(server->pid(), SIGCONT), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return vortane::bounded_calls_running() == 0; }, 10000))
        << "calls still held 10 s after the server answered again";
    Watchdog watchdog("Exit and the window's destruction", seconds(20));
    QTest::mouseClick(form->exit_button, Qt::LeftButton);
    form.reset();
    receiver.reset();
}

// The server hung (SIGSTOP) already while the window lists the devices: the
// listing gives up on it within its limit, the status line says why the JACK
// rows are missing, and once the server answers again Start adds them; a
// Start on them then streams.
class WindowJackHungServerAtStart : public JackWindowTest {
protected:
    void SetUp() override {
        test_application();
        server = std::make_unique<JackServer>();
        probe = std::make_unique<JackProbe>();
        ASSERT_EQ(kill(server->pid(), SIGSTOP), 0);
        QElapsedTimer took;
        took.start();
        {
            Watchdog watchdog("the window's start-up on a hung server", seconds(20));
            WindowTest::SetUp();
        }
        listing_ms = took.elapsed();
    }
    void TearDown() override {
        if (server->pid() > 0) kill(server->pid(), SIGCONT);
        JackWindowTest::TearDown();
    }

    qint64 listing_ms = 0;
};

TEST_F(WindowJackHungServerAtStart, StatusLineSaysTheJackRowsAreMissingAndStartAddsThemOnceTheServerAnswers) {
    std::printf("[ figures  ] window start-up with a hung JACK server: %lld ms\n", static_cast<long long>(listing_ms));
    EXPECT_LT(listing_ms, 5000);
    show_active();
    EXPECT_FALSE(pick_row(form->input_list, "system"));
    EXPECT_FALSE(pick_row(form->output_list, "system"));
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    const QString note = QStringLiteral("The JACK server did not answer: its devices are not listed (Start asks again)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->dsp_panel->l_status->text().contains(note); }, 2000))
        << form->dsp_panel->l_status->text().toStdString();

    // Still hung: Start asks again within its shorter limit, streams on the
    // rows picked (the null ALSA device) and the note stays.
    ASSERT_TRUE(pick_row(form->input_list, "default"));
    ASSERT_TRUE(pick_row(form->output_list, "default"));
    {
        Watchdog watchdog("Start while the server still hangs", seconds(20));
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        EXPECT_LT(took.elapsed(), 3000);
    }
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    EXPECT_FALSE(pick_row(form->input_list, "system"));
    QTest::mouseClick(form->stop_button, Qt::LeftButton);

    // The server answers again: the next Start adds its rows at the ends of
    // the lists, keeps the rows picked, and the note goes.
    ASSERT_EQ(kill(server->pid(), SIGCONT), 0);
    {
        Watchdog watchdog("Start once the server answers", seconds(20));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
    }
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    EXPECT_EQ(form->input_list->currentItem()->text(), "default");
    EXPECT_EQ(form->input_list->findItems("system", Qt::MatchExactly).size(), 1);
    EXPECT_EQ(form->output_list->findItems("system", Qt::MatchExactly).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->dsp_panel->l_status->text().contains(note); }, 2000))
        << form->dsp_panel->l_status->text().toStdString();
    QTest::mouseClick(form->stop_button, Qt::LeftButton);

    start_on_jack();
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 10; }, 5000));
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    QTest::mouseClick(form->stop_button, Qt::LeftButton);
}

TEST_F(WindowJack, KilledServerIsShownAtOnceAndStartWorksAgainOnAnyDevice) {
    show_active();
    start_on_jack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 3; }, 5000));

    QElapsedTimer since_kill;
    server->kill();
    since_kill.start();
    const bool noticed = QTest::qWaitFor([&] { return form->on_off_indicator->text() == "OFF" && !messages.empty(); }, 500);
    const qint64 took = since_kill.elapsed();
    std::printf("[ figures  ] dead server shown after %lld ms\n", static_cast<long long>(took));
    ASSERT_TRUE(noticed) << "still " << form->on_off_indicator->text().toStdString() << " after 500 ms";
    EXPECT_EQ(form->on_off_indicator->palette().color(QPalette::Window), QColor(0, 255, 0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("The audio stream stopped: system / system: "))
        << messages[0].text.toStdString();
    EXPECT_FALSE(state->running.load());
    EXPECT_EQ(form->dsp_panel->l_status->text(), "Stopped");

    // A Start while the server is away says so and ends OFF.
    {
        Watchdog watchdog("Start on JACK while the server is down", seconds(30));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text.toStdString(),
                  "The JACK device \"system\" is not there now. Is the JACK server running?\n");
        EXPECT_EQ(form->on_off_indicator->text(), "OFF");
        EXPECT_FALSE(state->running.load());
    }

    // The null ALSA device of the configuration streams meanwhile.
    {
        Watchdog watchdog("Start on ALSA after the server died", seconds(20));
        ASSERT_TRUE(pick_row(form->input_list, "default"));
        ASSERT_TRUE(pick_row(form->output_list, "default"));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        ASSERT_EQ(messages.size(), 2u) << messages.back().text.toStdString();
        EXPECT_EQ(form->on_off_indicator->text(), "ON");
        EXPECT_TRUE(QTest::qWaitFor([&] { return audio->health.callbacks.load() >= 10; }, 5000));
        EXPECT_TRUE(state->running.load());
        QTest::mouseClick(form->stop_button, Qt::LeftButton);  // Stop
    }

    // The server back under the same name: Start on its device filters again.
    // The probe runs in a process of its own (see probe_process.cpp).
    {
        Watchdog watchdog("Start on JACK after the server came back", seconds(60));
        probe.reset();
        server->start();
        ASSERT_TRUE(pick_row(form->input_list, "system"));
        ASSERT_TRUE(pick_row(form->output_list, "system"));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        ASSERT_EQ(messages.size(), 2u) << messages.back().text.toStdString();
        ASSERT_EQ(form->on_off_indicator->text(), "ON");

        const size_t frames = 2 * kSampleRate;
        const std::string recording_file = ::testing::TempDir() + "/after_restart.f32";
        QProcess prober;
        prober.setProcessChannelMode(QProcess::ForwardedChannels);
        prober.start(VORTANE_TEST_PROBE_PROCESS, {kJackClientName, QString::number(frames), "5",
                                                  QString::fromStdString(recording_file)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return prober.state() == QProcess::NotRunning; }, 40000));
        ASSERT_EQ(prober.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(prober.exitCode(), 0);
        std::vector<float> recording(frames + 4096);
        std::ifstream file(recording_file, std::ios::binary);
        ASSERT_TRUE(file.read(reinterpret_cast<char*>(recording.data()),
                              static_cast<std::streamsize>(recording.size() * sizeof(float))));

        const std::vector<int16_t> input = noise(frames, 4000, 5);
        const Taps taps = state->active_taps.installed();
        std::vector<float> expected;
        for (size_t n = 0; n < 4096; ++n) expected.push_back(reference_sample(input, n, taps, false) / 32768.0f);
        EXPECT_TRUE(find_delay(expected, recording).has_value()) << "the filtered input is not in the recording";
        EXPECT_EQ(audio->health.dropouts.load(), 0u);
        EXPECT_TRUE(state->running.load());
    }

    Watchdog watchdog("Exit and the window's destruction", seconds(20));
    QTest::mouseClick(form->exit_button, Qt::LeftButton);  // Exit
    EXPECT_FALSE(form->isVisible());
    form.reset();
    receiver.reset();
}

}  // namespace
}  // namespace vortane::test
