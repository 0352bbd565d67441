// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_fonts.h"

#include <QPalette>
#include <QStringList>

#include "app/window_palette.h"

namespace vortane {

namespace {

// "MS Sans Serif" and "Comic Sans MS" rarely exist outside their home
// system; these stand in with similar metrics.
const QStringList& sans_families() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid.
    static const QStringList families{"MS Sans Serif", "Tahoma", "Liberation Sans", "DejaVu Sans"};
    return families;
}
const QStringList& comic_families() {
    static const QStringList families{"Comic Sans MS", "Comic Neue", "DejaVu Sans"};
    return families;
}

struct FontStyle {
    bool comic;
    int pixels;
    bool bold;
    QColor colour;  // invalid: window text
};

// The one table behind window_font and window_font_colour. f5, for instance, is the sans list at
// 16 pixels, bold and blue. An empty colour differs from black: f2 takes its colour from the
// window palette, while f8 is black whatever that palette says.
FontStyle style_of(FontTag tag) {
    const QColor navy(0, 0, 128);
    const QColor blue(0, 0, 255);
    const QColor black(0, 0, 0);
    switch (tag) {
        case FontTag::f1: return {false, 11, false, {}};
        case FontTag::f2: return {false, 13, true, {}};
        case FontTag::f3: return {false, 13, true, navy};
        case FontTag::f4: return {false, 13, true, blue};
        case FontTag::f5: return {false, 16, true, blue};
        case FontTag::f6: return {true, 13, true, navy};
        case FontTag::f7: return {true, 13, true, {}};
        case FontTag::f8: return {false, 13, true, black};
        case FontTag::f9: return {false, 19, true, navy};
        case FontTag::f10: return {false, 11, false, navy};
    }
    // Reached only by a value outside the enumeration, which then looks like f1.
    return {false, 11, false, {}};
}

}  // namespace

QFont window_font(FontTag tag) {
    const FontStyle style = style_of(tag);
    QFont font;
    font.setFamilies(style.comic ? comic_families() : sans_families());
    font.setPixelSize(style.pixels);
    font.setBold(style.bold);
    return font;
}

QColor window_font_colour(FontTag tag) { return style_of(tag).colour; }

void apply_font(QWidget* widget, FontTag tag) {
    widget->setFont(window_font(tag));
    QColor colour = window_font_colour(tag);
    // f1, f2 and f7 land here. The colour comes from window_palette() and not from the widget,
    // whose own palette may already carry another tag's colour.
    if (!colour.isValid()) colour = window_palette().color(QPalette::WindowText);
    // Starting from the widget's own palette leaves its other roles, such as the background, as
    // they were.
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, colour);
    }
    widget->setPalette(palette);
}

}  // namespace vortane
