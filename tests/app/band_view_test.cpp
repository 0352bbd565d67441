// SPDX-License-Identifier: GPL-3.0-or-later
// The band view on real widgets: the window widens for it and is the fixed
// one again without it, the marks stay apart on a grid line, clicks tune and
// place notches through the model, the wheel and keys zoom, a tone through
// the path shows at its place, and the decoded text can be selected, copied,
// saved (also beside a recording) and cleared.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/band_picture.h"
#include "app/band_view.h"
#include "app/band_view_host.h"
#include "app/dsp_panel.h"
#include "app/input_record_panel.h"
#include "app/spectrum_box.h"
#include "window_fixture.h"

namespace vortane::test {
namespace {

class BandViewTest : public WindowTest {
protected:
    BandView& view() { return *form->band_view().view(); }
    BandPicture& picture() { return *view().picture(); }

    // Blocks of a tone on the heard channel through the signal path.
    void play(double hz, double amplitude, int blocks) {
        std::vector<int16_t> in(2 * kBlockLength), out(2 * kBlockLength);
        for (int b = 0; b < blocks; ++b) {
            for (int32_t k = 0; k < kBlockLength; ++k, ++n_) {
                in[2 * k + 1] = static_cast<int16_t>(
                    std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n_) / 10240.0)));
            }
            audio_callback(in.data(), out.data(), kBlockLength, *path);
        }
    }
    int64_t n_ = 0;
};

TEST_F(BandViewTest, WindowWidensForThePaneAndIsTheFixedOneWithoutIt) {
    show_active();
    const QSize fixed = form->size();
    const QRect spectrum = form->spectrum_box->geometry();
    const QRect dsp = form->dsp_panel->geometry();
    EXPECT_EQ(form->minimumSize(), fixed);
    EXPECT_EQ(form->maximumSize(), fixed);
    EXPECT_FALSE(view().isVisible());
    EXPECT_FALSE(receiver->on(Option::band_view));

    QTest::keySequence(form.get(), QKeySequence(QString::fromLatin1(option_row(Option::band_view).shortcut)));
    ASSERT_TRUE(receiver->on(Option::band_view));
    EXPECT_TRUE(form->dsp_panel->ck_band_view->isChecked());
    EXPECT_TRUE(view().isVisible());
    EXPECT_EQ(form->width(), fixed.width() + BandView::kStartWidth);
    EXPECT_GT(form->maximumWidth(), form->width()) << "resizable while the pane is shown";
    EXPECT_EQ(view().geometry(), QRect(fixed.width(), 0, BandView::kStartWidth, form->height()));

    // Only the pane follows the window's size.
    form->resize(fixed.width() + 1000, fixed.height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(view().geometry(), QRect(fixed.width(), 0, 1000, fixed.height() + 200));
    EXPECT_EQ(form->spectrum_box->geometry(), spectrum);
    EXPECT_EQ(form->dsp_panel->geometry(), dsp);

    QTest::mouseClick(form->dsp_panel->ck_band_view, Qt::LeftButton);
    EXPECT_FALSE(receiver->on(Option::band_view));
    EXPECT_FALSE(view().isVisible());
    EXPECT_EQ(form->size(), fixed);
    EXPECT_EQ(form->maximumSize(), fixed);
}

// Every mark at 1000 Hz, on a grid line: each keeps its colour in its own
// place, and the grid there is not taken for any of them.
TEST(BandPictureMarks, EachMarkStaysReadableOnAGridLineAndOnTheOthers) {
    test_application();
    BandPicture pic(nullptr);
    pic.resize(1400 + BandPicture::kLeft, 500);
    pic.set_span(band_span(2560, 5120));
    BandMarks m;
    m.show_edges = true;
    m.edge_low = 800;
    m.edge_high = 1200;
    m.pitch = 1000;
    m.notches = {1000};
    m.tracked_notches = {1000};
    m.apf = 1000;
    m.apf_width = 60;
    m.tracked_tone = 1000.0;
    m.spots = {{1000.0, "DL1ABC"}};
    pic.set_marks(m);
    const QImage img = pic.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = pic.x_of(1000);
    const QRect tr = pic.trace_area();
    auto lane_has = [&](int lane, QRgb colour, int from_x, int to_x) {
        for (int y = lane * BandPicture::kLane; y < (lane + 1) * BandPicture::kLane; ++y) {
            for (int xx = from_x; xx <= to_x; ++xx) {
                if (img.pixel(xx, y) == colour) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(lane_has(0, BandPicture::kPitch, x - 1, x + 1)) << "pitch triangle";
    EXPECT_TRUE(lane_has(1, BandPicture::kTone, x - 1, x + 1)) << "tracked tone diamond";
    EXPECT_TRUE(lane_has(2, BandPicture::kNotch, x - 3, x + 3)) << "notch cross";
    EXPECT_TRUE(lane_has(3, BandPicture::kTrackedNotch, x - 3, x + 3)) << "tracking notch square";
    EXPECT_TRUE(lane_has(4, BandPicture::kSignal, x - 3, x + 3)) << "reported signal";
    // In the trace area: the pitch's thin line on the notch's wide one, the
    // tracked tone's stem beside it, the peaking filter's bar at the foot.
    const int mid = tr.top() + tr.height() / 2;
    EXPECT_EQ(img.pixel(x, mid), BandPicture::kPitch);
    EXPECT_EQ(img.pixel(x - 1, mid), BandPicture::kNotch);
    EXPECT_TRUE(img.pixel(x + 1, mid) == BandPicture::kTrackedNotch || img.pixel(x + 1, mid) == BandPicture::kNotch);
    EXPECT_EQ(img.pixel(x + 1, tr.top() + 4), BandPicture::kTone);
    EXPECT_EQ(img.pixel(x - 5, tr.bottom() - 1), BandPicture::kApf);  // 60 Hz: 16 columns wide
    // A grid line with nothing on it is the grid's own grey, no mark's colour.
    EXPECT_EQ(img.pixel(pic.x_of(3000), mid), BandPicture::kGrid);
    // The edges: red at both ends of the pass band.
    EXPECT_EQ(img.pixel(pic.x_of(800), mid), BandPicture::kEdge);
    EXPECT_EQ(img.pixel(pic.x_of(1200), mid), BandPicture::kEdge);
}

TEST_F(BandViewTest, ClicksTuneAndPlaceNotchesThroughTheModel) {
    show_active();
    ASSERT_TRUE(receiver->set(Option::band_view, 1));
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);  // CW 400, pitch 600
    ASSERT_TRUE(receiver->set(Option::band_span, 500));
    view().poll();
    EXPECT_DOUBLE_EQ(picture().span().lo_hz, 350.0);
    const int y = picture().trace_area().center().y();
    QTest::mouseClick(&picture(), Qt::LeftButton, Qt::NoModifier, QPoint(picture().x_of(702.0), y));
    EXPECT_EQ(receiver->value(Option::pitch), 700);
    EXPECT_EQ(form->pitch_box->currentText(), QStringLiteral("700"));

    // The span follows the pitch; with Notch on a right click places a notch
    // at the frequency itself, and a second one there removes it.
    view().poll();
    EXPECT_DOUBLE_EQ(picture().span().lo_hz, 450.0);
    ASSERT_TRUE(receiver->set(Option::notch, 1));
    QTest::mouseClick(&picture(), Qt::RightButton, Qt::NoModifier, QPoint(picture().x_of(811.0), y));
    ASSERT_EQ(receiver->notches().size(), 1u);
    EXPECT_NEAR(receiver->notches()[0], 811, 1);
    EXPECT_EQ(receiver->value(Option::pitch), 700);
    QTest::mouseClick(&picture(), Qt::RightButton, Qt::NoModifier, QPoint(picture().x_of(811.0), y));
    EXPECT_TRUE(receiver->notches().empty());
}

TEST_F(BandViewTest, WheelAndKeysZoomAroundThePitch) {
    show_active();
    ASSERT_TRUE(receiver->set(Option::band_view, 1));
    EXPECT_EQ(receiver->value(Option::band_span), 5120);
    const QPointF at = picture().rect().center();
    QWheelEvent in(at, picture().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&picture(), &in);
    EXPECT_EQ(receiver->value(Option::band_span), 4096);
    for (int i = 0; i < 20; ++i) QTest::keyClick(&picture(), Qt::Key_Plus);
    EXPECT_EQ(receiver->value(Option::band_span), 500) << "down to ±250 Hz, no further";
    QTest::keyClick(&picture(), Qt::Key_Minus);
    EXPECT_EQ(receiver->value(Option::band_span), 625);
    QTest::keyClick(&picture(), Qt::Key_0);
    EXPECT_EQ(receiver->value(Option::band_span), 5120);
    EXPECT_EQ(view().slider(Option::band_span)->value(), 5120);
}

// A 1500 Hz tone through the path: the trace peaks at its column, near the top
// of the range, and the waterfall's newest row is brightest there.
TEST_F(BandViewTest, ToneThroughThePathShowsAtItsPlace) {
    show_active();
    ASSERT_TRUE(receiver->set(Option::band_view, 1));
    view().poll();
    // 3 s in whole blocks, polled five times a block as the window's timer does.
    const int before = picture().lines_shown();
    for (int b = 0; b < 30; ++b) {
        play(1500.0, 8000.0, 1);
        for (int i = 0; i < 5; ++i) view().poll();
    }
    EXPECT_GE(picture().lines_shown() - before, 116) << "40 lines a second reach the picture";
    const QImage img = picture().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect tr = picture().trace_area();
    int best_x = -1;
    int best_y = tr.bottom() + 1;
    for (int x = tr.left(); x <= tr.right(); ++x) {
        for (int y = tr.top(); y < best_y; ++y) {
            if (img.pixel(x, y) == BandPicture::kTrace) {
                best_x = x;
                best_y = y;
                break;
            }
        }
    }
    EXPECT_NEAR(best_x, picture().x_of(1500.0), 2);
    const QRect wf = picture().waterfall_area();
    auto brightness = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    int wf_x = -1, wf_best = -1;
    for (int x = wf.left(); x <= wf.right(); ++x) {
        if (brightness(img.pixel(x, wf.top())) > wf_best) {
            wf_best = brightness(img.pixel(x, wf.top()));
            wf_x = x;
        }
    }
    EXPECT_NEAR(wf_x, picture().x_of(1500.0), 2);
}

TEST_F(BandViewTest, DecodedTextIsKeptSelectableCopyableSavedAndCleared) {
    show_active();
    ASSERT_TRUE(receiver->set(Option::band_view, 1));
    view().add_decoded(QStringLiteral("CQ CQ"), 18.0);
    view().add_decoded(QStringLiteral(" DE DL1ABC"), 18.0);  // the same stretch: the same line
    ASSERT_TRUE(receiver->set(Option::pitch, 650));
    view().add_decoded(QStringLiteral("TEST"), 22.0);  // another pitch: a new line
    QPlainTextEdit* text = view().decoded();
    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("600 Hz  18 WPM  CQ CQ DE DL1ABC"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("650 Hz  22 WPM  TEST"))) << lines[1].toStdString();

    text->setFocus();
    text->selectAll();
    text->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text->toPlainText());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("decoded.txt"));
    ASSERT_TRUE(view().save_decoded(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text->toPlainText() + QLatin1Char('\n'));

    // A recording made now gets the text beside it.
    form->input_panel().set_folder(dir.path());
    QTest::mouseClick(form->input_panel().b_record, Qt::LeftButton);
    ASSERT_TRUE(receiver->recorder().recording());
    QTest::mouseClick(form->input_panel().b_record, Qt::LeftButton);
    const QStringList beside = QDir(dir.path()).entryList({QStringLiteral("vortane-*.txt")});
    ASSERT_EQ(beside.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();
    QFile kept(dir.filePath(beside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(kept.readAll()), text->toPlainText() + QLatin1Char('\n'));

    QTest::mouseClick(view().findChild<QPushButton*>(QStringLiteral("b_decoded_clear")), Qt::LeftButton);
    EXPECT_TRUE(text->toPlainText().isEmpty());
}

}  // namespace
}  // namespace vortane::test
