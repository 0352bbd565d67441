// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-row device lists show a row even when none is picked, which looks
// like a choice. A line under them names what a Start will use: the picked
// rows, or the system's default device.
class QLabel;
class QListWidget;
class QWidget;

namespace vortane {

QLabel* add_device_in_use_line(QWidget* group, QListWidget* input, QListWidget* output);

}  // namespace vortane
