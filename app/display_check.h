// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the X server the window would open on answers: Qt's X11 platform
// aborts the program when it does not, so the program asks first.
#include <string>

#include "app/command_line.h"

namespace vortane {

// True unless Qt will use its X11 platform (no platform chosen, or "xcb",
// and no Wayland display) and no X server answers at DISPLAY; then message
// is the line to print.
bool x_display_reachable(const CommandLine& command_line, std::string& message);

}  // namespace vortane
