// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/message_box.h"

#include <QMessageBox>

namespace vortane {

namespace {
// Keeps the replaceable message function in a static local, built on first use with the modal box
// as its default; an emptied hook silently drops messages.
void modal_message_box(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vortane"), text, QMessageBox::Ok);
    box.exec();
}
}  // namespace

std::function<void(const QString&)>& message_box_hook() {
    static std::function<void(const QString&)> hook = modal_message_box;
    return hook;
}

void show_message_box(const QString& text) {
    if (message_box_hook()) message_box_hook()(text);
}

}  // namespace vortane
