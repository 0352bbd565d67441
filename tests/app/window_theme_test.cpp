// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own application object under a real dark desktop theme (GTK's
// platform theme with a dark GTK theme, or Qt's KDE theme with a dark colour
// scheme; ctest runs this under Xvfb with one or the other): the window and
// the application keep the light palette, so navy texts never land on dark
// ground. The theme is checked to be dark first, so the test cannot pass on
// a desktop that never was.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "app/main_window.h"
#include "receiver/engine.h"
#include "app/message_box.h"

namespace vortane::test {
namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour in an area farthest in luminance from ground: a text's ink.
QColor ink(const QImage& image, const QRect& area, const QColor& ground) {
    QColor best = ground;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrast(c, ground) > contrast(best, ground)) best = c;
        }
    }
    return best;
}

TEST(DesktopTheme, WindowStaysLightUnderADarkTheme) {
    static int argc = 1;
    static char name[] = "window_theme_test";
    static char* argv[] = {name, nullptr};
    QTemporaryDir config_home;
    setenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit().constData(), 1);
    // Qt's KDE theme reads the colour scheme from the config folder.
    if (const char* kdeglobals = std::getenv("VORTANE_TEST_KDEGLOBALS")) {
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(kdeglobals), config_home.filePath("kdeglobals")));
    }
    setenv("ALSA_CONFIG_PATH", VORTANE_TEST_ALSA_CONFIG, 1);
    prepare_audio_environment();
    Application app(argc, argv);
    message_box_hook() = [](const QString&) {};

    // The desktop's theme is dark here.
    const QPalette& desktop = app.desktop_palette();
    ASSERT_LT(std::min(luminance(desktop.color(QPalette::Window)), luminance(desktop.color(QPalette::Button))), 0.2)
        << "the dark theme did not load: window " << desktop.color(QPalette::Window).name().toStdString()
        << ", buttons " << desktop.color(QPalette::Button).name().toStdString();

    // Pop-ups, tooltips and message boxes take the application's palette.
    EXPECT_GT(luminance(QApplication::palette().color(QPalette::Window)), 0.7);
    EXPECT_GT(luminance(QApplication::palette().color(QPalette::Base)), 0.9);
    EXPECT_GT(luminance(QApplication::palette().color(QPalette::ToolTipBase)), 0.7);

    Receiver receiver;
    TForm1 form(receiver);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage picture = form.grab().toImage();
    auto in_window = [&](const QWidget* w) {
        return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()).adjusted(3, 3, -3, -3);
    };

    const QColor ground = picture.pixelColor(3, 3);
    EXPECT_GT(luminance(ground), 0.7) << ground.name().toStdString();
    const struct {
        const QWidget* widget;
        double min_contrast;
    } texts[] = {
        {form.input_label, 7.0},   // navy on the window
        {form.mode_label, 4.5},   // blue
        {form.start_button, 7.0},  // a button's caption on its face
        {form.cw800_button, 7.0},  // an unmarked filter button
        {form.bypass_button, 4.5},  // the marked one: white on dark blue
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.widget->objectName().toStdString());
        const QRect area = in_window(t.widget);
        const QColor face = picture.pixelColor(area.topLeft() + QPoint(2, 2));
        EXPECT_GT(contrast(ink(picture, area, face), face), t.min_contrast) << face.name().toStdString();
    }
    EXPECT_GT(luminance(picture.pixelColor(in_window(form.cw800_button).topLeft() + QPoint(2, 2))), 0.7);
    EXPECT_LT(luminance(picture.pixelColor(in_window(form.bypass_button).topLeft() + QPoint(2, 2))), 0.2);
}

}  // namespace
}  // namespace vortane::test
