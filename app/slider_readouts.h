// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small readout under every slider of a panel, naming what it sets and
// showing its value with the unit ("NR 3", "gain 9 dB"), kept up to date.
class QWidget;

namespace vortane {

void add_slider_readouts(QWidget* panel);

}  // namespace vortane
