// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/edit_line.h"

namespace vortane {

// The two flags join the signal handler to keyPressEvent: an edit during a key press is only
// noted, and however many come, keyPressEvent announces them once after the base class returns.
EditLine::EditLine(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (in_key_press_) {
            edited_in_key_press_ = true;
        } else {
            emit userEdited();
        }
    });
}

void EditLine::keyPressEvent(QKeyEvent* event) {
    in_key_press_ = true;
    edited_in_key_press_ = false;
    QLineEdit::keyPressEvent(event);
    in_key_press_ = false;
    if (edited_in_key_press_) {
        edited_in_key_press_ = false;
        emit userEdited();
    }
}

}  // namespace vortane
