// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Enter and Return press a focused push button, as Space does. Qt gives that
// only to auto-default buttons, which a plain window does not have (and which
// would change how the buttons are drawn), so a small key filter does it.
class QPushButton;

namespace vortane {

void press_on_enter(QPushButton* button);

}  // namespace vortane
