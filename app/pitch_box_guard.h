// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pitch box takes only pitches the filters are designed for (kPitchRange),
// as the command line does. A typed text outside them is refused: the pitch
// in use and the filter stay, the box's tooltip and the status line say why,
// and the last accepted text comes back when the box is left (or before
// anything else reads the box).
#include <QObject>
#include <QString>

#include "control/filter_mode_control.h"

class QComboBox;

namespace vortane {

inline constexpr int kPitchMinHz = kPitchRange.min;
inline constexpr int kPitchMaxHz = kPitchRange.max;

class PitchBoxGuard : public QObject {
    Q_OBJECT
public:
    explicit PitchBoxGuard(QComboBox* box);

    // After a user edit: true when the box's text is a pitch in range (it
    // becomes the accepted text); false when it is refused.
    bool accept_edit();
    // The text the program wrote (a click on the spectrum) is the accepted one.
    void remember_current();
    // Puts the accepted text back while the box still holds a refused one.
    void restore_refused();
    // Why the last edit was refused; empty when it was not.
    const QString& refusal() const { return refusal_; }

signals:
    void refusal_changed(const QString& refusal);

private:
    void set_refusal(const QString& text);

    QComboBox* box_;
    QString accepted_;
    QString refused_;
    bool has_refused_ = false;
    QString refusal_;
    QString tip_;  // the box's own tooltip
};

}  // namespace vortane
