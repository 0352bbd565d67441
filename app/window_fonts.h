// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's fonts by tag, each a family list (the first one present is
// used), a pixel size at 96 dpi, a weight and a text colour. Pixel sizes are
// logical pixels, so the fonts scale with the rest of the window on screens
// above 96 dpi.
#include <QColor>
#include <QFont>
#include <QWidget>

namespace vortane {

enum class FontTag { f1, f2, f3, f4, f5, f6, f7, f8, f9, f10 };

QFont window_font(FontTag tag);

// The tag's text colour; invalid for the window palette's text colour.
QColor window_font_colour(FontTag tag);

// Gives a control the tag's font and text colour (label, button, edit and
// list text alike), so it no longer takes its parent's.
void apply_font(QWidget* widget, FontTag tag);

}  // namespace vortane
