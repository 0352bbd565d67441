// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/enter_key_press.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>

namespace vortane {
namespace {

// An event filter that watches one button and turns a first press of Return or Enter into an
// animated click. The button is also the filter's parent, so the filter is deleted with it.
class EnterKeyPress : public QObject {
public:
    explicit EnterKeyPress(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
                button_->isEnabled()) {
                button_->animateClick();
                // True stops the event here, so the button does not see the key as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton* button_;
};

}  // namespace

void press_on_enter(QPushButton* button) { button->installEventFilter(new EnterKeyPress(button)); }

}  // namespace vortane
