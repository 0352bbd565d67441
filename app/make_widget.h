// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes a child widget with its object name and its place and size, as the
// window's controls are laid out: by pixel, not by layout.
#include <QString>
#include <QWidget>

namespace vortane {

template <typename W>
W* make_widget(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

}  // namespace vortane
