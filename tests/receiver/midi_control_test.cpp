// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI knobs and buttons on the receiver model, through a real JACK MIDI
// connection: a private jackd, the model's MIDI input on it, and a
// controller of the test's own (a JACK MIDI output port) sending controller
// and note messages. The ALSA sequencer is tried only where the system has one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <RtMidi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "receiver/engine.h"
#include "receiver/midi_control.h"
#include "receiver/receiver.h"
#include "tests/support/jack_midi_sender.h"
#include "tests/support/jack_server.h"

namespace vortane {
namespace {

using namespace std::chrono_literals;
using test::JackMidiSender;
using test::JackServer;

// Polls the driver, as the window's timer does, until done() or 3 s.
bool poll_until(MidiControl& midi, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        midi.poll();
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class MidiOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vortane-midi-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "midi.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Sends one message and polls until want() holds.
    ::testing::AssertionResult send(MidiControl& midi, uint8_t status, uint8_t d1, uint8_t d2,
                                    const std::function<bool()>& want) {
        const uint64_t before = controller_.written();
        controller_.send(status, d1, d2);
        if (!poll_until(midi, [&] { return controller_.written() > before && want(); })) {
            return ::testing::AssertionFailure() << "message " << int(status) << " " << int(d1) << " " << int(d2)
                                                 << " not applied";
        }
        return ::testing::AssertionSuccess();
    }

    JackServer server_;
    JackMidiSender controller_{"knobs"};
    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(MidiOnJack, KnobsAndButtonsSetTheModelAndReachTheSignalPath) {
    std::ofstream(file_) << "cc 1/7 volume absolute\n"
                            "cc 1/16 pitch twos-complement\n"
                            "cc 1/17 nr2-level offset-64\n"
                            "cc 1/18 cw-width sign-bit\n"
                            "cc 1/20 apf\n"
                            "note 1/36 nr2\n"
                            "note 1/40 preset:cw400\n";
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    midi.keep_in(file_);
    EXPECT_TRUE(midi.notes().empty());
    ASSERT_TRUE(model.set_text(Option::midi_port, "knobs"));
    ASSERT_TRUE(midi.input().is_open()) << midi.status();
    ASSERT_TRUE(controller_.wait_connected());
    EXPECT_EQ(midi.status(), "MIDI: " + controller_.port_name());
    Engine& e = model.engine();
    ASSERT_TRUE(model.set(Option::filter, *filter_index("cw_man")));

    // An absolute knob spans the row's range.
    const struct {
        uint8_t value;
        int32_t db;
    } volume[] = {{127, 20}, {0, -40}, {64, -10}};
    for (const auto& v : volume) {
        EXPECT_TRUE(send(midi, 0xB0, 7, v.value, [&] { return model.value(Option::volume) == v.db; }));
        EXPECT_EQ(e.path.stages.level().volume_db(), v.db);
    }
    // Endless encoders step from where the value is, each in its own form.
    EXPECT_TRUE(send(midi, 0xB0, 16, 3, [&] { return model.value(Option::pitch) == 630; }));    // +3 × 10 Hz
    EXPECT_TRUE(send(midi, 0xB0, 16, 126, [&] { return model.value(Option::pitch) == 610; }));  // -2
    EXPECT_EQ(e.state.cw_pitch.load(), 610);
    const int32_t level = model.value(Option::nr2_level);
    EXPECT_TRUE(send(midi, 0xB0, 17, 66, [&] { return model.value(Option::nr2_level) == level + 2; }));
    EXPECT_EQ(e.path.stages.nr2().suppress_db(), level + 2);
    const int32_t width = model.value(Option::cw_width);
    EXPECT_TRUE(send(midi, 0xB0, 18, 65, [&] { return model.value(Option::cw_width) == width - 2; }));
    // Turned past the end, a value stops at the row's limit.
    EXPECT_TRUE(send(midi, 0xB0, 16, 63, [&] { return model.value(Option::pitch) == 1240; }));
    for (int i = 0; i < 6; ++i) controller_.send(0xB0, 16, 63);
    EXPECT_TRUE(poll_until(midi, [&] { return model.value(Option::pitch) == 4000; }));

    // A note toggles a switch on each press; its release does nothing.
    EXPECT_TRUE(send(midi, 0x90, 36, 100, [&] { return model.on(Option::nr2); }));
    EXPECT_TRUE(e.path.stages.enabled(StageId::nr2));
    EXPECT_TRUE(send(midi, 0x80, 36, 0, [] { return true; }));
    poll_until(midi, [] { return false; });  // nothing more arrives
    EXPECT_TRUE(model.on(Option::nr2));
    EXPECT_TRUE(send(midi, 0x90, 36, 100, [&] { return !model.on(Option::nr2); }));
    EXPECT_FALSE(e.path.stages.enabled(StageId::nr2));
    // A button on a controller number: 127 pressed, 0 released.
    EXPECT_TRUE(send(midi, 0xB0, 20, 127, [&] { return model.on(Option::apf); }));
    EXPECT_TRUE(send(midi, 0xB0, 20, 0, [&] { return model.on(Option::apf); }));
    EXPECT_TRUE(send(midi, 0xB0, 20, 127, [&] { return !model.on(Option::apf); }));
    // A button presses a preset.
    EXPECT_TRUE(send(midi, 0x90, 40, 1, [&] { return model.value(Option::filter) == *filter_index("cw400"); }));
    EXPECT_EQ(e.state.filter_mode.load(), mode_cw);
    // Unmapped controls and another channel change nothing.
    const ReceiverValues before = model.values();
    controller_.send(0xB1, 7, 127);
    controller_.send(0xB0, 99, 127);
    controller_.send(0x90, 37, 100);
    EXPECT_TRUE(send(midi, 0xB0, 7, 127, [&] { return model.value(Option::volume) == 20; }));
    ReceiverValues after = model.values();
    after[Option::volume] = before[Option::volume];
    EXPECT_EQ(after, before);
}

TEST_F(MidiOnJack, LearnBindsTheControlMovedLastAndMappingsAndPortOutliveTheModel) {
    SettingsMap kept;
    {
        Receiver model;
        MidiControl midi(model, MidiSystem::jack);
        midi.keep_in(file_);
        ASSERT_TRUE(model.set_text(Option::midi_port, "knobs"));
        ASSERT_TRUE(midi.input().is_open()) << midi.status();
        ASSERT_TRUE(controller_.wait_connected());
        midi.set_learning(true);
        EXPECT_FALSE(midi.bind("volume", KnobEncoding::absolute)) << "nothing heard yet";
        // While learning, knobs set nothing; the last one moved is held.
        const ReceiverValues before = model.values();
        controller_.send(0xB0, 40, 10);
        EXPECT_TRUE(send(midi, 0xB0, 30, 127, [&] { return midi.heard() == MidiSource{MidiSource::control, 0, 30}; }));
        EXPECT_EQ(model.values(), before);
        EXPECT_FALSE(midi.bind("loudness", KnobEncoding::absolute));
        ASSERT_TRUE(midi.bind("volume", KnobEncoding::absolute));
        EXPECT_FALSE(midi.heard());
        // A button: its release does not replace the press heard.
        EXPECT_TRUE(send(midi, 0x90, 50, 90, [&] { return midi.heard().has_value(); }));
        EXPECT_TRUE(send(midi, 0x80, 50, 0, [] { return true; }));
        poll_until(midi, [] { return false; });
        ASSERT_TRUE(midi.bind("preset:ssb2400", KnobEncoding::absolute));
        EXPECT_TRUE(send(midi, 0xB0, 31, 1, [&] { return midi.heard().has_value(); }));
        ASSERT_TRUE(midi.bind("pitch", KnobEncoding::sign_bit));
        midi.set_learning(false);

        EXPECT_TRUE(send(midi, 0xB0, 30, 127, [&] { return model.value(Option::volume) == 20; }));
        EXPECT_TRUE(send(midi, 0x90, 50, 90, [&] { return model.value(Option::filter) == *filter_index("ssb2400"); }));
        kept = to_settings(model.values());
    }
    // A new model, as at the next start: kept settings bring the port back,
    // the file the mappings.
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    midi.keep_in(file_);
    EXPECT_TRUE(midi.notes().empty());
    ASSERT_EQ(midi.map().bindings().size(), 3u);
    std::vector<std::string> notes;
    model.apply(from_settings(kept, notes));
    ASSERT_TRUE(midi.input().is_open()) << midi.status();
    ASSERT_TRUE(controller_.wait_connected());
    EXPECT_TRUE(send(midi, 0xB0, 30, 0, [&] { return model.value(Option::volume) == -40; }));
    EXPECT_TRUE(send(midi, 0xB0, 31, 66, [&] { return model.value(Option::pitch) == 580; }));  // sign bit: -2

    midi.clear();
    std::ifstream file(file_);
    std::string line, content;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') content += line;
    }
    EXPECT_EQ(content, "");
    EXPECT_TRUE(send(midi, 0xB0, 30, 127, [] { return true; }));
    poll_until(midi, [] { return false; });
    EXPECT_EQ(model.value(Option::volume), -40);
}

TEST_F(MidiOnJack, OwnPortTakesAConnectionByHandAndAMissingSourceIsNamed) {
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    midi.keep_in(file_);
    ASSERT_TRUE(model.set_text(Option::midi_port, "no such controller"));
    EXPECT_FALSE(midi.input().is_open());
    EXPECT_EQ(midi.status(), "MIDI: no MIDI source contains 'no such controller'");
    EXPECT_EQ(midi.sources(), std::vector<std::string>{controller_.port_name()});

    ASSERT_TRUE(model.set_text(Option::midi_port, MidiInput::kOwnPort));
    ASSERT_TRUE(midi.input().is_open()) << midi.status();
    ASSERT_TRUE(controller_.connect_to(midi.input().port_name()));
    ASSERT_TRUE(controller_.wait_connected());
    midi.set_learning(true);
    EXPECT_TRUE(send(midi, 0xB0, 1, 1, [&] { return midi.heard().has_value(); }));
    ASSERT_TRUE(midi.bind("agc", KnobEncoding::absolute));
    midi.set_learning(false);
    EXPECT_TRUE(send(midi, 0xB0, 1, 127, [&] { return model.on(Option::agc); }));
    model.set_text(Option::midi_port, "");
    EXPECT_FALSE(midi.input().is_open());
    EXPECT_EQ(midi.status(), "MIDI off");
}

// The JACK server killed and started again under an open port: the box says
// so, the old client is let go untouched, and trying again reconnects.
TEST_F(MidiOnJack, AServerThatGoesIsSaidAndTryingAgainReconnects) {
    std::ofstream(file_) << "cc 1/7 volume absolute\n";
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    midi.keep_in(file_);
    ASSERT_TRUE(model.set_text(Option::midi_port, "knobs"));
    ASSERT_TRUE(controller_.wait_connected());
    server_.kill();
    EXPECT_TRUE(poll_until(midi, [&] { return !midi.input().is_open(); }));
    EXPECT_EQ(midi.status(), "MIDI: the JACK server has gone (\u21bb tries again)");
    server_.start();
    JackMidiSender again("knobs");
    midi.reopen();
    ASSERT_TRUE(midi.input().is_open()) << midi.status();
    ASSERT_TRUE(again.wait_connected());
    const uint64_t before = again.written();
    again.send(0xB0, 7, 0);
    EXPECT_TRUE(poll_until(midi, [&] { return again.written() > before && model.value(Option::volume) == -40; }));
}

TEST(MidiWithoutServer, TheProblemIsNamedAndAServerStartedLaterIsFound) {
    // The server is made first (it names itself in JACK_DEFAULT_SERVER) and
    // stopped, so it outlives the MIDI client that finds it later.
    JackServer server;
    server.stop();
    const std::string name = getenv("JACK_DEFAULT_SERVER");
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    for (const char* port : {MidiInput::kOwnPort, "knobs"}) {
        model.set_text(Option::midi_port, port);
        EXPECT_FALSE(midi.input().is_open());
        EXPECT_NE(midi.status().find("JACK server not running"), std::string::npos) << midi.status();
    }
    EXPECT_EQ(midi.poll(), 0);
    // Started later (Vortane was started first): trying the port again finds it.
    server.start();
    ASSERT_EQ(server.name(), name);
    JackMidiSender controller("knobs");
    midi.reopen();
    EXPECT_TRUE(midi.input().is_open()) << midi.status();
    EXPECT_EQ(midi.status(), "MIDI: " + controller.port_name());
    model.set_text(Option::midi_port, "");
}

// The ALSA sequencer, where the system has one: a port of the test's own
// plays into Vortane's.
TEST(MidiOnAlsaSequencer, MessagesArrive) {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
    MidiInput input(MidiSystem::alsa_sequencer);
    ASSERT_TRUE(input.open(MidiInput::kOwnPort)) << input.problem();
    RtMidiOut out(RtMidi::LINUX_ALSA, "vortane-test");
    unsigned port = out.getPortCount();
    for (unsigned i = 0; i < out.getPortCount(); ++i) {
        if (out.getPortName(i).find("vortane-midi") != std::string::npos) port = i;
    }
    ASSERT_LT(port, out.getPortCount());
    out.openPort(port);
    const std::vector<unsigned char> message{0xB2, 7, 99};
    out.sendMessage(&message);
    MidiEvent event;
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (!input.events().pop(event) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(source_text(source_of(event)), "cc 3/7");
    EXPECT_EQ(event.data2, 99);
}

}  // namespace
}  // namespace vortane
