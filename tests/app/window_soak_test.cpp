// SPDX-License-Identifier: GPL-3.0-or-later
// Long runs of the window on a JACK device, on the server's real-time clock:
// a driver works the controls every 50 ms while the probe plays noise into
// the stream, and the recorded output is checked sample for sample against
// the FIR of the input with the sets the window installed. A second run
// streams with small buffers and every stage of the path switched on.
//
// Runs last 60 s (VORTANE_SOAK_SECONDS overrides; sanitizer builds set a
// shorter time). The figures are printed, not bounded, except that with
// 1024-frame buffers no buffer may come back late from the window's thread
// and the output must be exact. Dropout counts include the server's xrun
// notices, a real-time figure of the machine: jackd runs here without
// real-time priority on a shared processor, where a scheduling gap of a
// period (12.5 ms) comes now and then (1 in 4816 periods seen once), so they
// are printed. The small-buffer run must deliver the signal through every
// stage.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "app/dsp_panel.h"
#include "app/spectrum_box.h"
#include "tests/app/filter_timeline.h"
#include "tests/app/jack_signal.h"
#include "audio/jack_stream.h"
#include "tests/app/jack_window_fixture.h"
#include "tests/support/signal_delay.h"

namespace vortane::test {
namespace {

using std::chrono::seconds;

class WindowSoak : public JackWindowTest {
protected:
    // One change by hand, picked at random: a preset button, a slider step,
    // a pitch typed into the box, a click on the spectrum. Every key press
    // may install a set of its own (each typed digit does), so note() runs
    // after each one: the audio thread may take any of them for a block.
    void change_something(std::mt19937& random, const std::function<void()>& note) {
        auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
        switch (pick(4)) {
        case 0: {
            QPushButton* presets[] = {form->cw800_button,  form->cw400_button,  form->cw200_button,  form->cw100_button,
                                      form->cw50_button, form->ssb1600_button,  form->ssb2000_button, form->ssb2400_button,
                                      form->ssb2800_button, form->ssb3200_button, form->cw_manual_button, form->ssb_manual_button,
                                      form->bypass_button};
            QTest::mouseClick(presets[pick(std::size(presets))], Qt::LeftButton);
            break;
        }
        case 1: {
            QSlider* sliders[] = {form->cw_width_bar, form->ssb_low_bar, form->ssb_high_bar};
            const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown};
            QTest::keyClick(sliders[pick(3)], keys[pick(4)]);
            break;
        }
        case 2: {
            QLineEdit* edit = form->pitch_box->lineEdit();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            for (const QChar digit : QString::number(500 + 50 * pick(9))) {
                QTest::keyClick(edit, digit.toLatin1());
                note();
            }
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        }
        default:
            QTest::mouseClick(form->spectrum_box, pick(2) == 0 ? Qt::LeftButton : Qt::RightButton, {},
                              QPoint(10 + pick(490), 50));
            break;
        }
    }
};

TEST_F(WindowSoak, ControlsWorkedEvery50MsWhileStreamingLoseNothingAndFilterExactly) {
    const int run_seconds = soak_seconds(60);
    show_active();
    start_on_jack();
    probe->patch_into(kJackClientName);

    const size_t frames = static_cast<size_t>(run_seconds + 1) * kSampleRate;
    const std::vector<int16_t> input = noise(frames, 4000, 7);
    const std::vector<int16_t> other = noise(frames, 4000, 8);  // channel 0: must not be heard
    std::vector<Taps> sets{state->active_taps.installed()};
    const size_t record_frames = frames + 8192;
    probe->play({probe_floats(other), probe_floats(input)}, record_frames);

    // The first second keeps the start-up set: that stretch gives the delay.
    QTest::qWait(1000);
    std::mt19937 random(2024);
    int changes = 0;
    auto note = [&] {
        if (!(state->active_taps.installed() == sets.back())) sets.push_back(state->active_taps.installed());
    };
    while (probe->recorded() < static_cast<size_t>(run_seconds) * kSampleRate) {
        change_something(random, note);
        ++changes;
        note();
        QTest::qWait(50);
    }
    ASSERT_TRUE(probe->wait_recorded(record_frames, seconds(30))) << "recorded " << probe->recorded();
    print_health("soak, default mode");
    QTest::mouseClick(form->stop_button, Qt::LeftButton);  // Stop
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
#ifndef VORTANE_SOAK_DEFAULT_SECONDS
    // Every buffer reached the window's thread and came back in time. The
    // server's xrun notices are printed, not bounded: JACK sends them to every
    // client when any one of them is late (here, on a shared 2-core machine
    // without real-time priority, about one in a few runs), and the recording
    // below shows whether audio was lost. Sanitizers slow every thread several
    // times over: there the count is printed only.
    EXPECT_EQ(audio->health.late.load(), 0u);
#endif

    const std::vector<int> left = recorded_ints(probe->recording(0, record_frames));
    const std::vector<int> right = recorded_ints(probe->recording(1, record_frames));
    ASSERT_EQ(left, right) << "the two outputs differ";

    std::vector<float> start_output;  // what the start-up set makes of the first input
    for (size_t n = 0; n < 4096; ++n) start_output.push_back(reference_sample(input, n, sets[0], false) / 32768.0f);
    const std::vector<float> head(probe->recording(1, 4096 + 6144));
    const std::optional<size_t> delay = find_delay(start_output, head);
    ASSERT_TRUE(delay.has_value()) << "the filtered input is not in the recording";

    const TimelineCheck check = follow_timeline(input, right, *delay, sets, kBlockLength);
    std::printf("[ figures  ] %d changes by hand, %zu sets installed, %zu in use at some time, %zu switches; "
                "delay %zu frames; %zu samples checked\n",
                changes, sets.size(), check.sets_used, check.switches, *delay, check.samples_checked);
    EXPECT_EQ(check.failure, "");
    EXPECT_GT(check.switches, static_cast<size_t>(run_seconds));  // the changes reached the output
    EXPECT_EQ(check.last_set, sets.size() - 1) << "the last set installed never came into use";
}

TEST_F(WindowSoak, SmallBuffersWithEveryStageOnLoseNothing) {
    const int run_seconds = soak_seconds(60);
    show_active();
    DspPanel& dsp = *form->dsp_panel;
    QTest::mouseClick(form->cw50_button, Qt::LeftButton);  // CW 50
    for (QCheckBox* box : {dsp.ck_low_latency, dsp.ck_sharp, dsp.ck_notch, dsp.ck_auto_notch, dsp.ck_nr2,
                           dsp.ck_apf}) {
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    QTest::mouseClick(form->spectrum_box, Qt::RightButton, {}, QPoint(75, 50));  // a notch at 750 Hz
    ASSERT_EQ(dsp.notches().size(), 1u);
    start_on_jack();
    ASSERT_EQ(audio->health.frames_per_buffer.load(), static_cast<unsigned long>(kLowLatencyBlock));
    probe->patch_into(kJackClientName);

    // A keyed 600 Hz tone in noise, with a steady carrier at 750 Hz.
    const size_t frames = static_cast<size_t>(run_seconds) * kSampleRate;
    std::vector<int16_t> input = noise(frames, 1500, 9);
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const bool key_down = static_cast<long>(t * 10) % 3 != 0;
        const double v = input[n] + 2000.0 * std::sin(2 * M_PI * 750 * t) +
                         (key_down ? 6000.0 * std::sin(2 * M_PI * 600 * t) : 0.0);
        input[n] = static_cast<int16_t>(v);
    }
    probe->play({{}, probe_floats(input)}, frames);
    ASSERT_TRUE(probe->wait_recorded(frames, seconds(run_seconds + 30))) << "recorded " << probe->recorded();
    print_health("small buffers, every stage on");
    QTest::mouseClick(form->stop_button, Qt::LeftButton);
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    EXPECT_GE(audio->health.callbacks.load(), frames / kLowLatencyBlock);
    const std::vector<int> out = recorded_ints(probe->recording(1, frames));
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 1000) << "the tone did not come through";
}

}  // namespace
}  // namespace vortane::test
