// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program driven through its window: the user picks an input and an
// output device with the mouse, presses CW 400, Start and Stop, and the audio
// recorded on the chosen input device is played on the chosen output device
// through the 400..800 Hz filter, sample by sample.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/alsa_sandbox.h"
#include "dsp/fir_design.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

constexpr int kBlocks = 16;
constexpr int kLength = kBlocks * kBlockLength;  // frames of each input file

// One tone per entry on channel 1; channel 0 carries a loud 1000 Hz tone that
// the program must ignore.
struct Tone {
    double hz;
    double amplitude;
};

std::vector<int16_t> channel_of(const std::vector<Tone>& tones) {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> samples(kLength);
    for (int n = 0; n < kLength; ++n) {
        double v = 0.0;
        for (const Tone& t : tones) v += t.amplitude * std::sin(kTwoPi * t.hz * n / kSampleRate);
        samples[n] = static_cast<int16_t>(std::lround(v));
    }
    return samples;
}

const std::vector<int16_t>& radio_channel() {
    static const std::vector<int16_t> samples = channel_of({{600.0, 3000.0}, {1500.0, 3000.0}});
    return samples;
}

const std::vector<int16_t>& ignored_channel() {
    static const std::vector<int16_t> samples = channel_of({{1000.0, 20000.0}});
    return samples;
}

// The filter written out directly: tap i meets the sample 199 - i steps back,
// the sum is scaled by the narrow-CW gain 5, truncated toward zero and wrapped
// to 16 bits.
std::vector<int16_t> filtered(const std::vector<int16_t>& x, const Taps& taps) {
    std::vector<int16_t> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        for (int i = 0; i < kFilterLength; ++i) {
            const auto k = static_cast<std::ptrdiff_t>(n) - (kFilterLength - 1) + i;
            sum = sum + (k >= 0 ? static_cast<double>(x[static_cast<size_t>(k)]) : 0.0) * taps[i];
        }
        const auto v = static_cast<int32_t>(sum * 5.0);
        y[n] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
    }
    return y;
}

// The window on a sandbox of devices. Each list has a decoy in row 0 and the
// library's default device in the last row: the test plays "radio" into
// "speaker", both in row 1, so a wrong row shows in the output.
class WindowAudio : public WindowTest {
protected:
    void SetUp() override {
        // The application sets its own ALSA configuration once, on first use;
        // the sandbox's must come after it and before the window lists devices.
        test_application();
        sandbox = std::make_unique<AlsaSandbox>(std::vector<SandboxDevice>{
            {"decoy_in", DeviceKind::capture, interleave(ignored_channel(), channel_of({{700.0, 8000.0}}))},
            {"radio", DeviceKind::capture, interleave(ignored_channel(), radio_channel())},
            {"decoy_out", DeviceKind::playback, {}},
            {"speaker", DeviceKind::playback, {}},
        });
        WindowTest::SetUp();
    }

    void TearDown() override {
        WindowTest::TearDown();
        sandbox.reset();
    }

    // Closes the stream and shuts the library down: only then is every
    // playback file complete.
    void close_audio() {
        form.reset();
        vortane::close_audio(*audio);
    }

    int64_t frames_played(const std::string& device) const {
        std::error_code ec;
        const std::uintmax_t bytes = std::filesystem::file_size(sandbox->output_file(device), ec);
        return ec ? 0 : static_cast<int64_t>(bytes / (kChannels * sizeof(int16_t)));
    }

    std::unique_ptr<AlsaSandbox> sandbox;
};

// Clicks the row holding name. The list is one row high, so it is first
// scrolled to the row, as its scroll bar would.
void click_row(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    ASSERT_GT(list->row(found[0]), 0) << "the first row would be used by mistake too";
    list->scrollToItem(found[0]);
    const QPoint centre = list->visualItemRect(found[0]).center();
    ASSERT_TRUE(list->viewport()->rect().contains(centre));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(list->selectedItems(), found);
}

::testing::AssertionResult plays_on_both_channels(const std::vector<int16_t>& out,
                                                  const std::vector<int16_t>& expected) {
    int mismatches = 0;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (size_t n = 0; n < expected.size() && mismatches < 5; ++n) {
        const size_t f = kPrimedFrames + n;
        if (out[2 * f] != expected[n] || out[2 * f + 1] != expected[n]) {
            if (mismatches++ == 0) result = ::testing::AssertionFailure();
            result << "frame " << n << ": played (" << out[2 * f] << ", " << out[2 * f + 1] << "), expected "
                   << expected[n] << "\n";
        }
    }
    return result;
}

TEST_F(WindowAudio, Cw400PlaysTheChosenInputFilteredOnTheChosenOutput) {
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    show_active();
    ASSERT_NO_FATAL_FAILURE(click_row(form->input_list, "radio"));
    ASSERT_NO_FATAL_FAILURE(click_row(form->output_list, "speaker"));

    ASSERT_EQ(form->pitch_box->currentText(), "600");
    ASSERT_EQ(form->cw400_button->text(), "CW 400");
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");

    QTest::mouseClick(form->start_button, Qt::LeftButton);  // Start
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    // The devices never wait, so the stream runs faster than real time; the
    // window keeps handling its events meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames_played("speaker") >= kPrimedFrames + kLength; }, 20000))
        << "played " << frames_played("speaker") << " frames";

    QTest::mouseClick(form->stop_button, Qt::LeftButton);  // Stop
    EXPECT_EQ(form->on_off_indicator->text(), "OFF");
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    close_audio();

    // Past the file device's silent lead, every block made from the input
    // file; the blocks after it repeat the file's end and are not checked.
    const std::vector<int16_t> out = sandbox->read_output("speaker");
    ASSERT_GE(out.size() / 2, static_cast<size_t>(kPrimedFrames + kLength));
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 400.0, 800.0);
    EXPECT_TRUE(plays_on_both_channels(out, filtered(radio_channel(), taps)));

    // The other output devices were never opened.
    EXPECT_FALSE(std::filesystem::exists(sandbox->output_file("decoy_out")));
    EXPECT_FALSE(std::filesystem::exists(sandbox->output_file("default")));
}

}  // namespace
}  // namespace vortane::test
