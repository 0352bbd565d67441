// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's choices kept between runs: the receiver model's values (as
// its plain map of keys, through QSettings) and the window's place. They are
// saved a little after the last change, so any way the program ends keeps
// them, and once more at the end; restored at the next start before the
// command line's options, which win. The first start (no file yet) and a
// start with --reset are the original start-up. The file is
// $XDG_CONFIG_HOME/vortane/vortane.conf (by default ~/.config/vortane/vortane.conf).
#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;
class QTimer;
class TForm1;

namespace vortane {

class Receiver;

QString settings_file_path();

// Writes the model's values and the window's place, and nothing else: keys
// the program does not know are not carried forward. Returns the problem
// when the file could not be written, else empty.
QString save_window_settings(const TForm1& form, QSettings& settings);

// Puts the stored choices into a window that has run its start-up, as if
// made by hand. A device that is no longer listed is left unpicked (the
// default is used), a value out of range or unreadable comes back as its
// default; the returned notes say which, for the status line.
QStringList restore_window_settings(TForm1& form, QSettings& settings);

// Saves the settings a little after the model's last change.
class SettingsKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 400;  // after the last change

    SettingsKeeper(TForm1& form, QSettings& settings);
    ~SettingsKeeper() override;

    // Saves now; returns the problem, or empty.
    QString save_now();
    // Why the last save failed, or empty.
    const QString& problem() const { return problem_; }

signals:
    void problem_changed(const QString& problem);

private:
    TForm1& form_;
    Receiver& receiver_;
    QSettings& settings_;
    QTimer* timer_;
    int observer_ = 0;
    QString problem_;
};

}  // namespace vortane
