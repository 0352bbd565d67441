// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line choices made on the window, as if by hand.
#include <string>
#include <vector>

#include "app/command_line.h"

class TForm1;

namespace vortane {

// Applies options to a window that has run its start-up (the device lists
// are filled) and is not shown yet: picks the device rows, presses the preset
// button, types the pitch and runs its change handler, then presses Start.
// The DSP panel's switches tick their check boxes (and --notch places its
// notches) before Start. A device name that matches no row throws
// CommandLineError before anything is changed.
void apply_options(TForm1& form, const WindowOptions& options);

}  // namespace vortane
