// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real main window on a receiver model of its own, with
// the message box replaced by a recorder.
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "receiver/engine.h"
#include "app/message_box.h"

namespace vortane::test {

inline QApplication& test_application() {
    static int argc = 1;
    static char name[] = "vortane_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Kept settings go to an empty folder of the test's own, never to the
        // user's: every window here starts as at the first run.
        static QTemporaryDir config_home;
        setenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit().constData(), 1);
        setenv("ALSA_CONFIG_PATH", VORTANE_TEST_ALSA_CONFIG, 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        prepare_audio_environment();
        QApplication* created = new QApplication(argc, argv);
        keep_c_numbers();  // as the program does
        return created;
    }();
    return *app;
}

// Any main window on screen, also one still being built.
inline bool main_window_visible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm1*>(w) != nullptr && w->isVisible()) return true;
    }
    return false;
}

struct Message {
    QString text;
    bool window_shown;  // was the main window on screen when the message came?
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_application();
        saved_hook_ = message_box_hook();
        message_box_hook() = [this](const QString& text) {
            messages.push_back({text, main_window_visible()});
        };
        new_receiver();
        form = std::make_unique<TForm1>(*receiver);
    }

    // A new receiver model (after the window on the old one has gone).
    void new_receiver() {
        receiver = std::make_unique<Receiver>();
        engine = &receiver->engine();
        state = &engine->state;
        path = &engine->path;
        audio = &engine->audio;
    }

    void TearDown() override {
        form.reset();
        receiver.reset();
        message_box_hook() = saved_hook_;
    }

    // Shows the window and makes it the active one, so keys reach it.
    void show_active() {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::vector<Message> messages;
    std::unique_ptr<Receiver> receiver;
    Engine* engine = nullptr;          // the receiver's, and parts of it
    ProcessingState* state = nullptr;
    SignalPath* path = nullptr;
    AudioControl* audio = nullptr;
    std::unique_ptr<TForm1> form;

private:
    std::function<void(const QString&)> saved_hook_;
};

}  // namespace vortane::test
