// SPDX-License-Identifier: GPL-3.0-or-later
// Application entry: the command line, the audio environment, the engine, the
// application object, the main window (its start-up sequence runs before it is
// shown, then the kept settings and the command line's choices are applied,
// Start last, once the window shows), the message loop, and the settings
// saved once the window has closed.
#include <QApplication>
#include <QPushButton>
#include <QSettings>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/apply_options.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/main_window.h"
#include "app/profiles_panel.h"
#include "app/window_settings.h"
#include "audio/audio_stream.h"
#include "radio/rig_list.h"
#include "receiver/receiver.h"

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
    if (command_line.list_rigs) {
        std::fputs(vortane::rig_models_text().c_str(), stdout);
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

    // Asked to end, the program finishes its recordings, then closes as if
    // by Exit so the settings are saved; a window that does not answer in
    // time is ended as the signal would have ended it.
    vortane::finish_recordings_then([](int signal) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [] { QApplication::quit(); }, Qt::QueuedConnection);
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    });

    std::unique_ptr<vortane::Receiver> receiver;
    std::unique_ptr<vortane::Application> app;
    std::unique_ptr<TForm1> form;
    int status = 0;
    try {
        vortane::prepare_audio_environment();
        receiver = std::make_unique<vortane::Receiver>();
        app = std::make_unique<vortane::Application>(qt_argc, qt_argv.data());
        form = std::make_unique<TForm1>(*receiver);
        Form1 = form.get();
        QSettings settings(vortane::settings_file_path(), QSettings::IniFormat);
        if (command_line.reset) {
            settings.clear();
        } else {
            form->set_status_note(vortane::restore_window_settings(*form, settings).join(QStringLiteral("; ")));
        }
        // Saved a little after each change from now on.
        auto* keeper = new vortane::SettingsKeeper(*form, settings);
        QObject::connect(keeper, &vortane::SettingsKeeper::problem_changed, form.get(), &TForm1::set_settings_problem);
        if (command_line.window.profile) {
            const QString name = QString::fromStdString(*command_line.window.profile);
            if (!form->profiles_panel->recall(name)) {
                const QStringList names = form->profiles_panel->names();
                throw vortane::CommandLineError("--profile " + name.toStdString() + ": no such profile (profiles: " +
                                                (names.isEmpty() ? std::string("none")
                                                                 : names.join(QStringLiteral(", ")).toStdString()) +
                                                ")");
            }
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
            form->start_button->click();
        }
        status = app->exec();
        const QString problem = keeper->save_now();
        if (!problem.isEmpty()) std::fprintf(stderr, "vortane: %s\n", problem.toLocal8Bit().constData());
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
    // (with the receiver) after both.
    Form1 = nullptr;
    form.reset();
    app.reset();
    receiver.reset();
    return status;
}
