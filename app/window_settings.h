// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's choices kept between runs: saved when the window closes,
// restored at the next start before the command line's options, which win.
// The first start (no file yet) and a start with --reset are the original
// start-up. The file is $XDG_CONFIG_HOME/vortane/vortane.conf (by default
// ~/.config/vortane/vortane.conf).
#include <QString>
#include <QStringList>

class QSettings;
class TForm1;

namespace vortane {

QString settings_file_path();

// Stores the devices (by row name), the filter button in use, pitch,
// averaging, the three bars, every check box, slider, spin box and list
// choice of the DSP panel and the window's extra controls (by object name,
// so controls added later are kept without more code), the manual notches
// and the window's position.
void save_window_settings(const TForm1& form, QSettings& settings);

// Puts the stored choices into a window that has run its start-up, as if
// made by hand. A device that is no longer listed is left unpicked (the
// default is used); the returned notes say so, for the status line.
QStringList restore_window_settings(TForm1& form, QSettings& settings);

}  // namespace vortane
