// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_in_use.h"

#include <QLabel>
#include <QListWidget>

#include "app/window_fonts.h"

namespace vortane {

namespace {

// Builds a label naming the selected input and output rows, with "system default" for a list
// without a selection. Each selection change in either list rewrites the whole line, and a list
// also scrolls to its current row.
QString in_use(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QStringLiteral("system default") : items.front()->text();
}

}  // namespace

QLabel* add_device_in_use_line(QWidget* group, QListWidget* input, QListWidget* output) {
    auto* line = new QLabel(group);
    line->setObjectName(QStringLiteral("l_devices"));
    line->setGeometry(input->x(), 74, input->width(), 13);
    apply_font(line, FontTag::f10);
    auto update = [line, input, output] {
        line->setText(QStringLiteral("In use: %1 \u2192 %2").arg(in_use(input), in_use(output)));
    };
    // Filled once by hand, since the signals below report only later changes.
    update();
    for (QListWidget* list : {input, output}) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, line, update);
        // The picked row is the one the single visible row shows.
        QObject::connect(list, &QListWidget::currentRowChanged, list, [list](int row) {
            // The row is -1 when the list has no current item.
            if (row >= 0) list->scrollToItem(list->item(row));
        });
    }
    return line;
}

}  // namespace vortane
