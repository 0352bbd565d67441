// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every plain message the program shows goes through one replaceable
// function, so tests can capture messages instead of blocking on a dialog.
#include <QString>

#include <functional>

namespace vortane {

// The function that shows a message; by default a modal box with the text and
// an OK button that returns when the user closes it.
std::function<void(const QString&)>& message_box_hook();

// Shows text through the hook.
void show_message_box(const QString& text);

}  // namespace vortane
