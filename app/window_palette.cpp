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
    // Setting each brush marks its role as the window's own, not inherited.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    return palette;
}

}  // namespace

const QPalette& window_palette() {
    static const QPalette palette = make_window_palette();
    return palette;
}

}  // namespace vortane
