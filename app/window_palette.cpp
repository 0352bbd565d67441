// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_palette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace vortane {

namespace {

// Every colour spelt out: Fusion's standard palette follows the platform
// theme (GTK's or KDE's dark scheme) and cannot serve as the light one.
QPalette make_window_palette() {
    const QColor face(239, 239, 239);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor grey(190, 190, 190);
    QPalette p;
    // The three groups are filled one by one because some roles differ when disabled: a disabled
    // edit field has grey 190 text on the 239 face colour, so it blends into the window, where an
    // enabled one is black on white.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::WindowText, off ? grey : black);
        p.setColor(group, QPalette::Base, off ? face : white);
        p.setColor(group, QPalette::AlternateBase, QColor(247, 247, 247));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(group, QPalette::ToolTipText, black);
        // Black at about half opacity, so the placeholder mixes with whatever base it is drawn on.
        p.setColor(group, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
        p.setColor(group, QPalette::Text, off ? grey : black);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::ButtonText, off ? grey : black);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Light, white);
        p.setColor(group, QPalette::Midlight, QColor(202, 202, 202));
        p.setColor(group, QPalette::Mid, QColor(184, 184, 184));
        p.setColor(group, QPalette::Dark, QColor(159, 159, 159));
        p.setColor(group, QPalette::Shadow, QColor(118, 118, 118));
        // The selected device row stays marked also while the list has no focus.
        p.setColor(group, QPalette::Highlight, off ? QColor(145, 145, 145) : QColor(48, 140, 198));
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Link, QColor(0, 0, 255));
        p.setColor(group, QPalette::LinkVisited, QColor(255, 0, 255));
    }
    return p;
}

}  // namespace

// Built once on first use; later callers share the same object.
const QPalette& window_palette() {
    static const QPalette palette = make_window_palette();
    return palette;
}

QPalette use_light_look(QApplication& app) {
    // Read before anything is changed, since afterwards the application's palette would be the
    // light one and the desktop's would be lost.
    const QPalette desktop = QApplication::palette();
    // create returns null when the style is not available; the current style then stays and only
    // the palette changes. The application takes ownership of the style. The palette is set after
    // it, because a change of style can reset the application's palette.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(window_palette());
    return desktop;
}

}  // namespace vortane
