// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picks a device in one of the window's one-row lists by clicking it, after
// scrolling to it as its scroll bar would.
#include <QListWidget>
#include <QString>
#include <QTest>

namespace vortane::test {

// Clicks the row of the device named name; false if there is none or the
// click did not select it.
inline bool pick_row(QListWidget* list, const QString& name) {
    for (int r = 0; r < list->count(); ++r) {
        if (list->item(r)->text() != name) continue;
        list->scrollToItem(list->item(r));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(r)).center());
        return list->currentRow() == r;
    }
    return false;
}

}  // namespace vortane::test
