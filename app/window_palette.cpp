// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_palette.h"

#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace vortane {

namespace {

QPalette make_window_palette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    return palette;
}

}  // namespace

const QPalette& window_palette() {
    static const QPalette palette = make_window_palette();
    return palette;
}

}  // namespace vortane
