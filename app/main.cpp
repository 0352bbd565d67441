// SPDX-License-Identifier: GPL-3.0-or-later
// Application entry: the command line, the audio environment, the engine, the
// application object, the main window (its start-up sequence runs before it is
// shown, then the kept settings and the command line's choices are applied,
// Start last, once the window shows), the message loop, and the settings
// saved once the window has closed.
#include <QApplication>
#include <QPushButton>
#include <QSettings>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/apply_options.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/main_window.h"
#include "app/window_settings.h"
#include "audio/audio_stream.h"
#include "receiver/engine.h"

int main(int argc, char** argv) {
    // Read before any Qt object exists: --help and --version need no display,
    // and a missing display gets one line instead of Qt's abort.
    vortane::CommandLine command_line;
    try {
        command_line = vortane::parse_command_line(std::vector<std::string>(argv, argv + argc));
    } catch (const vortane::CommandLineError& e) {
        std::fprintf(stderr, "vortane: %s\n", e.what());
        return vortane::kExitBadUsage;
    }
    if (command_line.help || command_line.version) {
        const std::string text = command_line.help ? vortane::window_usage() : vortane::window_version();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (!vortane::display_expected(command_line)) {
        std::fputs(vortane::no_display_message().c_str(), stderr);
        return vortane::kExitNoDisplay;
    }
    std::string display_problem;
    if (!vortane::x_display_reachable(command_line, display_problem)) {
        std::fputs(display_problem.c_str(), stderr);
        return vortane::kExitNoDisplay;
    }

    // QApplication keeps argc and argv; both live until the end of main.
    std::vector<char*> qt_argv;
    for (std::string& arg : command_line.qt_args) qt_argv.push_back(arg.data());
    qt_argv.push_back(nullptr);
    int qt_argc = static_cast<int>(qt_argv.size()) - 1;

    std::unique_ptr<vortane::Engine> engine;
    std::unique_ptr<vortane::Application> app;
    std::unique_ptr<TForm1> form;
    int status = 0;
    try {
        vortane::prepare_audio_environment();
        engine = std::make_unique<vortane::Engine>();
        app = std::make_unique<vortane::Application>(qt_argc, qt_argv.data());
        form = std::make_unique<TForm1>(*engine);
        Form1 = form.get();
        QSettings settings(vortane::settings_file_path(), QSettings::IniFormat);
        if (command_line.reset) {
            settings.clear();
        } else {
            form->set_status_note(vortane::restore_window_settings(*form, settings).join(QStringLiteral("; ")));
        }
        // The window is on screen before Start, so that any message of
        // --start's comes over it.
        vortane::WindowOptions options = command_line.window;
        const bool start = options.start;
        options.start = false;
        vortane::apply_options(*form, options);
        form->show();
        if (start) {
            QApplication::processEvents();
            form->Button1->click();
        }
        status = app->exec();
        vortane::save_window_settings(*form, settings);
        settings.sync();
    } catch (const vortane::CommandLineError& e) {
        std::fprintf(stderr, "vortane: %s\n", e.what());
        status = vortane::kExitBadUsage;
    } catch (const std::exception& e) {
        vortane::show_exception(e.what());
        status = 1;
    } catch (...) {
        vortane::show_exception("");
        status = 1;
    }
    // The window goes before the application object, and the stream closes
    // (with the engine) after both.
    Form1 = nullptr;
    form.reset();
    app.reset();
    engine.reset();
    return status;
}
