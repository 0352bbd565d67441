// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pitch_box_guard.h"

#include <QComboBox>
#include <QLineEdit>

#include "control/filter_mode_control.h"

namespace vortane {

// Decides after an edit whether the combo box's text can stand as a pitch, and otherwise holds it
// as refused until the line edit reports that editing has finished. accept_edit and
// remember_current move the accepted text forward and drop a pending refusal; restore_refused goes
// back to it. The box must already be editable, since lineEdit() is null otherwise.
PitchBoxGuard::PitchBoxGuard(QComboBox* box)
    : QObject(box), box_(box), accepted_(box->currentText()), tip_(box->toolTip()) {
    connect(box_->lineEdit(), &QLineEdit::editingFinished, this, &PitchBoxGuard::restore_refused);
}

bool PitchBoxGuard::accept_edit() {
    const QString text = box_->currentText();
    const int32_t hz = read_leading_int(text.toStdString());
    if (hz >= kPitchMinHz && hz <= kPitchMaxHz) {
        accepted_ = text;
        has_refused_ = false;
        set_refusal({});
        return true;
    }
    // The box itself is left alone here; this copy lets restore_refused tell the refused text from
    // one written later.
    refused_ = text;
    has_refused_ = true;
    set_refusal(QStringLiteral("Pitch \u201c%1\u201d refused: %2\u2026%3 Hz; still %4 Hz")
                    .arg(text.trimmed())
                    .arg(kPitchMinHz)
                    .arg(kPitchMaxHz)
                    .arg(accepted_.trimmed()));
    return false;
}

void PitchBoxGuard::remember_current() {
    accepted_ = box_->currentText();
    has_refused_ = false;
    set_refusal({});
}

void PitchBoxGuard::restore_refused() {
    if (!has_refused_) return;
    // Anything the program wrote since the refusal stands.
    if (box_->currentText() == refused_) box_->setEditText(accepted_);
    has_refused_ = false;
    set_refusal({});
}

void PitchBoxGuard::set_refusal(const QString& text) {
    if (text == refusal_) return;
    refusal_ = text;
    box_->setToolTip(text.isEmpty() ? tip_ : text);
    emit refusal_changed(text);
}

}  // namespace vortane
