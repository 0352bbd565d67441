// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <exception>

#include "app/message_box.h"
#include "app/window_palette.h"

namespace vortane {

void keep_c_numbers() {
    // Qt takes the user's locale for every category; numbers in the C library
    // stay in the C form, as hamlib expects (it switches LC_NUMERIC around its
    // calls and reads the old name after freeing it unless it is "C").
    std::setlocale(LC_NUMERIC, "C");
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    keep_c_numbers();
    setApplicationName(QStringLiteral("Vortane"));
    // Lets the taskbar match the window to vortane.desktop and show its icon.
    setDesktopFileName(QStringLiteral("vortane"));
    desktop_palette_ = use_light_look(*this);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        show_exception(e.what());
    } catch (...) {
        show_exception("");
    }
    return false;
}

void show_exception(const std::string& message) {
    const std::string text = message.empty() ? "Unknown error." : message;
    if (QCoreApplication::instance() != nullptr) {
        show_message_box(QString::fromStdString(text));
    } else {
        std::fprintf(stderr, "Vortane: %s\n", text.c_str());
    }
}

}  // namespace vortane
