// SPDX-License-Identifier: GPL-3.0-or-later
// The radio link against a real rigctld with hamlib's dummy radio: readings,
// retunes, a daemon that is killed or frozen and comes back, and the errors
// a user meets (unknown model, missing port, nothing listening, a port where
// nothing answers).
#include "radio/radio_link.h"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "radio/rig_list.h"
#include "tests/support/rigctld_server.h"

namespace vortane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::RigctldServer;

// Generous: these are about what happens, not how fast (bench/measure
// measures that); a loaded machine must not fail them.
constexpr auto kPatience = 15s;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

RadioTarget rigctld_at(const RigctldServer& server) {
    RadioTarget t;
    t.kind = RadioTarget::rigctld;
    EXPECT_EQ(read_rigctld_address(server.address(), t), "");
    return t;
}

bool shows(const RadioLink& link, int64_t dial, RadioMode mode) {
    const RadioStatus s = link.status();
    return s.state == RadioState::connected && s.dial_hz == dial && s.mode == mode;
}

// Calls the link the way the window does (read the status, ask a retune)
// for `span`, and returns the longest any one call took.
Clock::duration longest_call(RadioLink& link, std::chrono::milliseconds span) {
    Clock::duration longest{};
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        (void)link.status();
        (void)link.set_dial(7'000'000);
        longest = std::max(longest, Clock::now() - t0);
        std::this_thread::sleep_for(5ms);
    }
    return longest;
}

TEST(RadioLink, ReadsTheDialAndModeAndFollowsTheirChanges) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    RadioLink link;
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return shows(link, 7'030'000, RadioMode::cw); })) << link.status().message;
    EXPECT_EQ(link.status().message, "");

    const struct {
        int64_t hz;
        const char* mode;
        RadioMode seen;
    } turns[] = {{14'060'000, "CWR", RadioMode::cw_r},
                 {14'250'000, "USB", RadioMode::usb},
                 {3'700'000, "LSB", RadioMode::lsb},
                 {7'200'000, "AM", RadioMode::am}};
    for (const auto& turn : turns) {
        server.tune(turn.hz, turn.mode);
        EXPECT_TRUE(wait_until([&] { return shows(link, turn.hz, turn.seen); })) << turn.mode;
    }
    link.disconnect();
    EXPECT_EQ(link.status().state, RadioState::off);
}

TEST(RadioLink, RetunesTheDialToTheHertz) {
    RigctldServer server;
    server.tune(10'110'000, "CW");
    RadioLink link;
    EXPECT_FALSE(link.set_dial(10'110'050)) << "no radio: nothing to retune";
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return shows(link, 10'110'000, RadioMode::cw); }));
    for (const int64_t hz : {10'110'050LL, 10'109'977LL, 10'110'001LL}) {
        ASSERT_TRUE(link.set_dial(hz));
        EXPECT_TRUE(wait_until([&] { return server.dial_hz() == hz && link.status().dial_hz == hz; })) << hz;
    }
}

TEST(RadioLink, AKilledDaemonIsReportedAndTheLinkComesBackWhenItRestarts) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    RadioLink link;
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return shows(link, 7'030'000, RadioMode::cw); }));

    server.kill();
    ASSERT_TRUE(wait_until([&] { return link.status().state == RadioState::not_answering; }));
    EXPECT_EQ(link.status().message.rfind("Radio: not answering", 0), 0u) << link.status().message;
    EXPECT_LT(longest_call(link, 1500ms), 500ms);
    EXPECT_NE(link.status().message.find("is rigctld running?"), std::string::npos) << link.status().message;

    server.start();
    server.tune(7'025'000, "CW");
    EXPECT_TRUE(wait_until([&] { return shows(link, 7'025'000, RadioMode::cw); })) << link.status().message;
}

TEST(RadioLink, AFrozenDaemonHoldsNoCallerDropsRetunesAndComesBackWhenThawed) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    RadioLink link;
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return shows(link, 7'030'000, RadioMode::cw); }));

    server.freeze();
    // A retune asked just as it froze is either made before or dropped; none
    // waits to land after the thaw.
    link.set_dial(7'030'100);
    ASSERT_TRUE(wait_until([&] { return link.status().state == RadioState::not_answering; }));
    EXPECT_EQ(link.status().message.rfind("Radio: not answering", 0), 0u) << link.status().message;
    // While frozen for seconds, no call on the caller's side waits for it.
    EXPECT_LT(longest_call(link, 3000ms), 500ms);
    EXPECT_FALSE(link.set_dial(7'031'000)) << "a retune for a radio that hangs is dropped";

    server.thaw();
    ASSERT_TRUE(wait_until([&] { return link.status().state == RadioState::connected; })) << link.status().message;
    std::this_thread::sleep_for(1s);  // time for any retune still held to land (it must not)
    const int64_t dial = server.dial_hz();
    EXPECT_TRUE(dial == 7'030'000 || dial == 7'030'100) << dial;
    EXPECT_TRUE(wait_until([&] { return link.status().dial_hz == dial; }));
}

TEST(RadioLink, TheWatchdogSpeaksForACallThatHamlibItselfWouldHoldLonger) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    RadioTiming timing;
    timing.call_timeout = std::chrono::milliseconds(4000);  // hamlib would wait this long
    timing.hang_limit = std::chrono::milliseconds(300);
    RadioLink link(timing);
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return shows(link, 7'030'000, RadioMode::cw); }));
    server.freeze();
    ASSERT_TRUE(wait_until([&] { return link.status().state == RadioState::not_answering; }, 3500ms))
        << "reported before hamlib's own timeout ends";
    EXPECT_NE(link.status().message.find("no answer for 300 ms"), std::string::npos) << link.status().message;
    EXPECT_FALSE(link.set_dial(7'031'000));
    server.thaw();
    EXPECT_TRUE(wait_until([&] { return link.status().state == RadioState::connected; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.dial_hz(), 7'030'000);
}

TEST(RadioLink, DisconnectingFromAFrozenDaemonReturnsAtOnce) {
    RigctldServer server;
    RadioLink link;
    link.connect(rigctld_at(server));
    ASSERT_TRUE(wait_until([&] { return link.status().state == RadioState::connected; }));
    server.freeze();
    std::this_thread::sleep_for(300ms);  // a poll is inside hamlib now
    const auto t0 = Clock::now();
    link.disconnect();
    link.connect(rigctld_at(server));
    EXPECT_LT(Clock::now() - t0, 500ms);
    server.thaw();
    EXPECT_TRUE(wait_until([&] { return link.status().state == RadioState::connected; }));
}

TEST(RadioLink, ErrorsNameTheirCause) {
    // A pseudo-terminal that never answers: a radio switched off, or another
    // model or speed than the one chosen.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);

    RadioTarget unknown;
    unknown.kind = RadioTarget::direct;
    unknown.model = 999'999;
    unknown.port = name;
    RadioTarget missing = unknown;
    missing.model = 1;  // the dummy needs no port, but the port must exist
    missing.port = "/dev/vortane-no-such-port";
    RadioTarget silent = unknown;
    silent.model = 3073;  // a CI-V radio: it waits for answers that never come
    silent.speed = 19200;
    RadioTarget nobody;
    nobody.kind = RadioTarget::rigctld;
    {
        RigctldServer gone;
        ASSERT_EQ(read_rigctld_address(gone.address(), nobody), "");
    }  // its port is free again

    const struct {
        RadioTarget target;
        RadioState state;
        const char* words;
    } cases[] = {
        {unknown, RadioState::failed, "no radio model 999999"},
        {missing, RadioState::not_answering, "no port /dev/vortane-no-such-port"},
        {silent, RadioState::not_answering, "wrong model, speed or port?"},
        {nobody, RadioState::not_answering, "nothing listens at 127.0.0.1:"},
    };
    for (const auto& c : cases) {
        RadioLink link;
        link.connect(c.target);
        EXPECT_TRUE(wait_until([&] {
            const RadioStatus s = link.status();
            return s.state == c.state && s.message.find(c.words) != std::string::npos;
        })) << c.words << ": " << link.status().message;
    }
    close(master);
    close(slave);
}

TEST(RigModels, ListsHamlibsModelsWithTheirNumbers) {
    const std::vector<RigModel> models = rig_models();
    ASSERT_GT(models.size(), 100u);
    const auto named = [&](int32_t model) {
        for (const RigModel& m : models) {
            if (m.model == model) return m.name;
        }
        return std::string();
    };
    EXPECT_EQ(named(1), "Dummy");
    EXPECT_EQ(named(2), "NET rigctl");
    EXPECT_NE(rig_models_text().find("     2  Hamlib NET rigctl\n"), std::string::npos);
}

}  // namespace
}  // namespace vortane
