// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_icon.h"

namespace vortane {

// Collects three embedded PNG sizes into one icon, which fromTheme returns when the theme has
// none.
QIcon window_icon() {
    QIcon own;
    for (int size : {32, 64, 256}) own.addFile(QStringLiteral(":/icons/vortane-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("vortane"), own);
}

}  // namespace vortane
