// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: an exception that escapes an event handler is shown
// to the user and the message loop goes on, as for any other handled event.
#include <QApplication>
#include <QPalette>

#include <string>

namespace vortane {

// Keeps the C library's numbers in the C form after Qt set the user's locale.
void keep_c_numbers();

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The palette the desktop's theme gave before the light one replaced it.
    const QPalette& desktop_palette() const { return desktop_palette_; }

private:
    QPalette desktop_palette_;
};

// The standard display of an exception's message: a message box when the
// application object exists, otherwise standard error. An exception without
// a message of its own is shown as "Unknown error.".
void show_exception(const std::string& message);

}  // namespace vortane
