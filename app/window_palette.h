// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The light palette the window's fixed colours (navy and blue texts, the
// lime/red panel) were chosen for, whatever the desktop's theme: dark text on
// light controls, with the window's background in the colour of its buttons.
#include <QPalette>

namespace vortane {

// Fusion's standard light palette. Every role in it counts as set, so a later
// change of the application's palette (a desktop switching to a dark theme)
// does not reach the window either. Needs the application object.
const QPalette& window_palette();

}  // namespace vortane
