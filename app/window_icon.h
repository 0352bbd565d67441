// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's icon: the desktop theme's "vortane" icon where one is
// installed, else the program's own, drawn from app/vortane.svg at build time.
#include <QIcon>

namespace vortane {

QIcon window_icon();

}  // namespace vortane
