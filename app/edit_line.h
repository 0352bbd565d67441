// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text field of an editable combo box. Its own textEdited comes before
// the combo box completes the typed text from its list, so this field
// announces an edit only once the whole key press, completion included, is
// handled; edits without a key (paste, drop, input methods) are announced at once.
#include <QLineEdit>

namespace vortane {

class EditLine : public QLineEdit {
    Q_OBJECT
public:
    explicit EditLine(QWidget* parent = nullptr);

signals:
    void userEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool in_key_press_ = false;
    bool edited_in_key_press_ = false;
};

}  // namespace vortane
