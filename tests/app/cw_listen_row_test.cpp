// SPDX-License-Identifier: GPL-3.0-or-later
// Track and Decode in the window: audio blocks go through the window's own
// path as the stream would hand them over, and the window's timer step reads
// what the audio thread published.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/cw_listen_row.h"
#include "tests/app/window_fixture.h"
#include "tests/tools/cw_signals.h"

namespace vortane::test {
namespace {

class CwListenRowTest : public WindowTest {
protected:
    // Runs the samples through the window's path in blocks of 1024, as the
    // stream does, with the window's timer step after each block.
    void play(const std::vector<double>& samples) {
        std::vector<int16_t> in(2 * kBlockLength);
        std::vector<int16_t> out(2 * kBlockLength);
        for (size_t start = 0; start + kBlockLength <= samples.size(); start += kBlockLength) {
            for (int k = 0; k < kBlockLength; ++k) {
                in[2 * k] = 0;
                in[2 * k + 1] = static_cast<int16_t>(std::lround(samples[start + static_cast<size_t>(k)]));
            }
            audio_callback(in.data(), out.data(), kBlockLength, *path);
            form->cw_row->poll();
        }
    }

    static std::vector<double> sine(double hz, double seconds) {
        std::vector<double> x(static_cast<size_t>(seconds * kCwRate));
        for (size_t n = 0; n < x.size(); ++n) x[n] = 1464.0 * std::sin(2.0 * std::numbers::pi * hz * n / kCwRate);
        return x;
    }

    int pitch() const { return state->cw_pitch.load(); }
};

// Track off: the click's column is the pitch, as without the tracker. Track
// on: the tone found around it refines the pitch, and a lock held on another
// tone before the click does not pull the pitch back.
TEST_F(CwListenRowTest, AClickIsRefinedOnlyWhileTrackIsOn) {
    form->cw400_button->click();  // CW 400 at 600 Hz
    play(sine(703.4, 0.3));
    form->PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 60);
    EXPECT_EQ(pitch(), 700);
    play(sine(703.4, 1.0));
    EXPECT_EQ(pitch(), 700);

    form->PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, 60, 60);
    form->cw_row->ck_track->setChecked(true);
    std::vector<double> two = sine(603.4, 1.5);
    const std::vector<double> other = sine(812.0, 1.5);
    for (size_t n = 0; n < two.size(); ++n) two[n] += other[n];
    play(two);
    EXPECT_NEAR(pitch(), 603.4, 2.0);
    form->PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, 80, 60);
    EXPECT_EQ(pitch(), 800);
    play(two);
    EXPECT_NEAR(pitch(), 812.0, 2.0);
    EXPECT_EQ(form->pitch_box->currentText().trimmed().toInt(), pitch());
}

TEST_F(CwListenRowTest, TrackMovesThePitchAndShowsTheZeroBeat) {
    form->cw400_button->click();
    form->cw_row->ck_track->setChecked(true);
    play(sine(655.0, 1.5));
    EXPECT_NEAR(pitch(), 655, 2);
    const QString offset = form->cw_row->l_zero_beat->text();
    ASSERT_TRUE(offset.endsWith(" Hz")) << offset.toStdString();
    EXPECT_LE(std::abs(offset.chopped(3).toInt()), 1);

    // The mark in the published picture, at the tone's column.
    path->pictures.fetch();
    const SpectrumPicture& pic = path->pictures.front();
    int magenta = 0;
    for (int y = 0; y < pic.height; ++y) magenta += pic.pixel(65, y) == kMagenta ? 1 : 0;
    EXPECT_GT(magenta, 0);

    form->cw_row->ck_track->setChecked(false);
    EXPECT_EQ(form->cw_row->l_zero_beat->text(), "");
}

TEST_F(CwListenRowTest, DecodeShowsTheTextWithItsSpeed) {
    ScratchDir dir;
    form->cw400_button->click();
    form->pitch_box->setEditText("700");
    form->cb_pitchChange();
    form->cw_row->ck_decode->setChecked(true);
    play(keyed(dir, "TEST DE VORTANE", 20, 700, 1464.0));
    play(std::vector<double>(kCwRate, 0.0));  // a second of silence ends the last character
    const QString line = form->cw_row->l_decoded->text();
    EXPECT_TRUE(line.startsWith("TEST DE VORTANE")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" WPM")) << line.toStdString();
}

TEST_F(CwListenRowTest, OffOrOutsideCwNothingListens) {
    play(sine(650.0, 1.0));  // Bypass at start, both boxes off
    form->cw400_button->click();
    play(sine(650.0, 1.0));  // CW, both off
    EXPECT_EQ(path->cw.tracker.serial(), 0u);
    form->ssb2000_button->click();  // SSB 2000
    form->cw_row->ck_track->setChecked(true);
    form->cw_row->ck_decode->setChecked(true);
    play(sine(650.0, 1.0));
    EXPECT_EQ(path->cw.tracker.serial(), 0u);
    EXPECT_EQ(form->cw_row->l_zero_beat->text(), "");
}

}  // namespace
}  // namespace vortane::test
