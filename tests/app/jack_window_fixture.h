// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real window on a JACK device: a private jackd (dummy backend, 10240 Hz,
// period 128) and the probe client are up before the window's PortAudio
// starts, so the window lists the server's "system" device; Start runs the
// stream there and the probe is patched in between.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/app/device_rows.h"
#include "tests/app/window_fixture.h"
#include "tests/support/jack_probe.h"
#include "tests/support/jack_server.h"

namespace vortane::test {

class JackWindowTest : public WindowTest {
protected:
    void SetUp() override {
        test_application();
        server = std::make_unique<JackServer>();
        probe = std::make_unique<JackProbe>();
        WindowTest::SetUp();
    }

    void TearDown() override {
        WindowTest::TearDown();  // the window and its stream go first
        probe.reset();
        server.reset();
    }

    // Picks the JACK system device both ways and presses Start.
    void start_on_jack() {
        ASSERT_TRUE(pick_row(form->input_list, "system"));
        ASSERT_TRUE(pick_row(form->output_list, "system"));
        QTest::mouseClick(form->start_button, Qt::LeftButton);
        ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
        ASSERT_EQ(form->on_off_indicator->text(), "ON");
        ASSERT_TRUE(state->running.load());
    }

    void print_health(const char* what) const {
        const StreamHealth& h = audio->health;
        std::printf("[ figures  ] %s: callbacks %llu, dropouts %llu (%llu of them played as silence), "
                    "longest callback %.3f ms (%lu frames per buffer)\n",
                    what, static_cast<unsigned long long>(h.callbacks.load()),
                    static_cast<unsigned long long>(h.dropouts.load()), static_cast<unsigned long long>(h.late.load()),
                    h.longest_callback_ns.load() / 1e6, h.frames_per_buffer.load());
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackProbe> probe;
};

// Seconds a long run lasts: VORTANE_SOAK_SECONDS when set, else fallback
// (sanitizer builds use a shorter one).
inline int soak_seconds(int fallback) {
#ifdef VORTANE_SOAK_DEFAULT_SECONDS
    fallback = VORTANE_SOAK_DEFAULT_SECONDS;
#endif
    const char* text = std::getenv("VORTANE_SOAK_SECONDS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

}  // namespace vortane::test
