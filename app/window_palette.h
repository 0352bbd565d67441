// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The light palette the window's fixed colours (navy and blue texts, the
// lime/red panel) were chosen for, whatever the desktop's theme: dark text on
// light controls, with the window's background in the colour of its buttons.
#include <QPalette>

class QApplication;

namespace vortane {

// A light palette with every colour given. Every role in it counts as set,
// so a later change of the application's palette (a desktop switching to a
// dark theme) does not reach the window either.
const QPalette& window_palette();

// Fusion and the light palette for the whole application, so that pop-ups,
// tooltips and message boxes are light too, under any platform theme.
// Returns the palette the desktop's theme had given the application.
QPalette use_light_look(QApplication& app);

}  // namespace vortane
