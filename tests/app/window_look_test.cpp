// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a dark desktop theme: it keeps the light palette its fixed
// colours were chosen for, so its texts stay dark on light, whether the dark
// palette came before the window or arrived while it was open. Checked on
// the window's own picture.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <cmath>

#include "app/window_palette.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

QPalette dark_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(35, 35, 38));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(25, 25, 28));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(50, 50, 54));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    return p;
}

// Relative luminance and contrast ratio as in the WCAG.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The darkest pixel in a part of the picture: a text's ink on a light ground.
QColor darkest(const QImage& image, const QRect& area) {
    QColor best = Qt::white;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (luminance(c) < luminance(best)) best = c;
        }
    }
    return best;
}

enum class When { before_window, while_open };

class DarkDesktop : public WindowTest, public ::testing::WithParamInterface<When> {
protected:
    void SetUp() override {
        saved_ = test_application().palette();
        if (GetParam() == When::before_window) QApplication::setPalette(dark_palette());
        WindowTest::SetUp();
        if (GetParam() == When::while_open) {
            QApplication::setPalette(dark_palette());
            QApplication::processEvents();
        }
        picture_ = form->grab().toImage();
        ASSERT_FALSE(picture_.isNull());
    }

    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setPalette(saved_);
    }

    QRect in_window(const QWidget* w, const QRect& r) const {
        return QRect(w->mapTo(form.get(), r.topLeft()), r.size());
    }

    QImage picture_;

private:
    QPalette saved_;
};

TEST_P(DarkDesktop, TextsStayDarkOnLight) {
    const QColor ground = picture_.pixelColor(3, 3);
    EXPECT_GT(luminance(ground), 0.5) << ground.name().toStdString();
    EXPECT_EQ(ground, window_palette().color(QPalette::Window));

    // A navy label, a caption in the window's text colour on a button, and a
    // group's navy caption.
    const QRect label = in_window(form->input_label, form->input_label->rect());
    EXPECT_GT(contrast(darkest(picture_, label), ground), 7.0) << "Audio Input";

    const QRect button = in_window(form->start_button, form->start_button->rect().adjusted(4, 4, -4, -4));
    const QColor face = picture_.pixelColor(button.topLeft());
    EXPECT_GT(luminance(face), 0.5) << face.name().toStdString();
    EXPECT_GT(contrast(darkest(picture_, button), face), 7.0) << "Start";

    QStyleOptionGroupBox option;
    option.initFrom(form->filters_group);
    option.text = form->filters_group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QRect caption = form->filters_group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                    QStyle::SC_GroupBoxLabel, form->filters_group);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_GT(contrast(darkest(picture_, in_window(form->filters_group, caption)), ground), 7.0) << "Filters";

    // The device lists and the pitch box are light fields with dark text.
    const QWidget* fields[] = {form->input_list, form->pitch_box};
    for (const QWidget* field : fields) {
        EXPECT_GT(luminance(field->palette().color(QPalette::Base)), 0.5) << field->objectName().toStdString();
        EXPECT_GT(contrast(field->palette().color(QPalette::Text), field->palette().color(QPalette::Base)), 7.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, DarkDesktop, ::testing::Values(When::before_window, When::while_open),
                         [](const auto& info) {
                             return info.param == When::before_window ? "BeforeTheWindow" : "WhileItIsOpen";
                         });

TEST_F(WindowTest, HasAnIconOnAnyDesktop) {
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // Drawn, not empty: some pixel is opaque.
    bool opaque = false;
    for (int y = 0; y < image.height() && !opaque; ++y) {
        for (int x = 0; x < image.width() && !opaque; ++x) opaque = image.pixelColor(x, y).alpha() == 255;
    }
    EXPECT_TRUE(opaque);
}

}  // namespace
}  // namespace vortane::test
