// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver model with a radio: a real rigctld with hamlib's dummy radio,
// started by the test. The dummy makes no audio, so the test plays the radio's
// part: a keyed-free CW signal at a fixed RF, heard at the tone the dummy's
// dial and mode give (read from the dummy itself), in white noise, fed to
// the tracker through the signal path's own tap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "engine/cw_taps.h"
#include "receiver/engine.h"
#include "receiver/profile_book.h"
#include "receiver/receiver.h"
#include "tests/support/rigctld_server.h"

namespace vortane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::RigctldServer;

constexpr double kRate = 10240.0;
constexpr double kPitch = 600.0;
constexpr double kCwOffset = 700.0;  // the dummy's own CW pitch: its dial shows the RF heard there

// The tone a signal at rf makes in a radio tuned to dial: the upper modes
// hear RF minus the dial, the lower ones the dial minus RF, and the CW modes
// show on the dial the RF heard at the radio's own pitch.
double heard(const std::string& mode, double rf, int64_t dial) {
    if (mode == "USB") return rf - dial;
    if (mode == "LSB") return dial - rf;
    if (mode == "CW") return rf - dial + kCwOffset;
    if (mode == "CWR") return dial - rf + kCwOffset;
    return 0;
}

// The RF that is heard at `tone` with the dial at `dial`.
double rf_heard_at(const std::string& mode, double tone, int64_t dial) {
    const bool upper = mode == "USB" || mode == "CW";
    const double audio = mode == "CW" || mode == "CWR" ? tone - kCwOffset : tone;
    return upper ? dial + audio : dial - audio;
}

// A steady tone in white noise at 0 dB SNR in 500 Hz, with the phase kept
// across blocks, at whatever frequency the radio now gives.
class RadioAudio {
public:
    void play(Receiver& r, double tone_hz, int32_t count) {
        std::vector<int32_t> block(static_cast<size_t>(count));
        const double amplitude = 4000.0;
        const double noise_sigma = std::sqrt(amplitude * amplitude / 2.0 * (kRate / 2.0) / 500.0);
        std::normal_distribution<double> noise(0.0, noise_sigma);
        for (int32_t& s : block) {
            phase_ += 2.0 * std::numbers::pi * tone_hz / kRate;
            s = static_cast<int32_t>(std::lround(amplitude * std::sin(phase_) + noise(random_)));
        }
        phase_ = std::fmod(phase_, 2.0 * std::numbers::pi);
        tap_before_bandpass(r.engine().path.cw, r.engine().state, block.data(), count);
    }

private:
    double phase_ = 0.0;
    std::mt19937 random_{7};
};

bool wait_until(Receiver& r, const std::function<bool()>& done, std::chrono::seconds limit = 15s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        r.poll_radio();
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

void link_to(Receiver& r, const RigctldServer& server) {
    ASSERT_TRUE(r.set_text(Option::rigctld, server.address()));
    ASSERT_TRUE(r.set(Option::radio, 2));
}

// Plays the radio's audio, a block of 0.1 s at a time, until a zero-beat
// asked now is done; returns its note.
std::string zero_beat_while_playing(Receiver& r, RadioAudio& audio, const RigctldServer& server, double rf,
                                    const std::string& mode) {
    std::string note;
    const int id = r.observe([&](const ReceiverChange& c) {
        if (c.kind == ReceiverChange::zero_beat) note = r.zero_beat_note();
    });
    r.zero_beat();
    for (int block = 0; block < 200 && note.empty(); ++block) {
        audio.play(r, heard(mode, rf, server.dial_hz()), 1024);
        r.poll_cw();
        r.poll_radio();
        std::this_thread::sleep_for(20ms);
    }
    r.forget(id);
    return note;
}

TEST(RadioModel, ShowsTheDialAndModeAndTellsObservers) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    Receiver r;
    int told = 0;
    r.observe([&](const ReceiverChange& c) { told += c.kind == ReceiverChange::radio; });
    link_to(r, server);
    ASSERT_TRUE(wait_until(r, [&] { return r.radio_connected() && r.radio().dial_hz == 7'030'000; }))
        << r.radio_message();
    EXPECT_EQ(r.radio().mode, RadioMode::cw);
    EXPECT_GT(told, 0);
    server.tune(3'550'000, "LSB");
    EXPECT_TRUE(wait_until(r, [&] { return r.radio().dial_hz == 3'550'000 && r.radio().mode == RadioMode::lsb; }));

    // An address that cannot be read is said so, and nothing is linked.
    ASSERT_TRUE(r.set_text(Option::rigctld, "host:99999"));
    EXPECT_EQ(r.radio().state, RadioState::failed);
    EXPECT_NE(r.radio_message().find("rigctld address 'host:99999'"), std::string::npos) << r.radio_message();
    ASSERT_TRUE(r.set(Option::radio, 0));
    EXPECT_EQ(r.radio().state, RadioState::off);
}

TEST(RadioModel, ZeroBeatRetunesTheRadioByTheRightAmountAndSignInEachMode) {
    RigctldServer server;
    Receiver r;
    r.press_filter(*filter_index("cw400"));
    link_to(r, server);
    const struct {
        const char* mode;
        RadioMode seen;
        int64_t dial;
        double tone;  // where the signal is heard at first
    } cases[] = {
        {"CW", RadioMode::cw, 7'030'000, 647.0},
        {"CWR", RadioMode::cw_r, 10'116'000, 537.5},
        {"USB", RadioMode::usb, 14'074'000, 688.0},
        {"LSB", RadioMode::lsb, 3'573'000, 512.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        server.tune(c.dial, c.mode);
        ASSERT_TRUE(wait_until(r, [&] { return r.radio().dial_hz == c.dial && r.radio().mode == c.seen; }));
        const double rf = rf_heard_at(c.mode, c.tone, c.dial);
        RadioAudio audio;
        const std::string note = zero_beat_while_playing(r, audio, server, rf, c.mode);
        EXPECT_NE(note.find("radio retuned"), std::string::npos) << note;
        ASSERT_TRUE(wait_until(r, [&] { return server.dial_hz() != c.dial; }));
        const int64_t dial = server.dial_hz();
        const double now_heard = heard(c.mode, rf, dial);
        EXPECT_NEAR(now_heard, kPitch, 3.0) << "dial " << dial;
        // The dial moved the way the mode turns audio into RF.
        const bool upper = std::string(c.mode) == "CW" || std::string(c.mode) == "USB";
        EXPECT_EQ(dial > c.dial, upper == (c.tone > kPitch)) << "dial " << dial;

        // Again at once: the tracker hears the radio as retuned, not the
        // tone it followed before, so the dial stays within a few hertz.
        ASSERT_TRUE(wait_until(r, [&] { return r.radio().dial_hz == dial; }));
        const std::string again = zero_beat_while_playing(r, audio, server, rf, c.mode);
        EXPECT_NE(again.find("radio retuned"), std::string::npos) << again;
        std::this_thread::sleep_for(600ms);  // a retune asked would have landed by now
        EXPECT_NEAR(heard(c.mode, rf, server.dial_hz()), kPitch, 3.0);
        EXPECT_LE(std::abs(server.dial_hz() - dial), 3);
    }
}

TEST(RadioModel, WithoutSidebandOrWithoutRadioZeroBeatDoesWhatItCan) {
    Receiver r;
    r.press_filter(*filter_index("cw400"));
    // No radio: the pitch moves onto the tone, as Track moves it.
    RadioAudio audio;
    std::string note;
    r.observe([&](const ReceiverChange& c) {
        if (c.kind == ReceiverChange::zero_beat) note = r.zero_beat_note();
    });
    r.zero_beat();
    for (int block = 0; block < 100 && note.empty(); ++block) {
        audio.play(r, 652.4, 1024);
        r.poll_cw();
    }
    EXPECT_NE(note.find("pitch moved"), std::string::npos) << note;
    EXPECT_NEAR(r.value(Option::pitch), 652.4, 3.0);

    // A radio in AM: no sideband to move the tone with.
    RigctldServer server;
    server.tune(7'200'000, "AM");
    link_to(r, server);
    ASSERT_TRUE(wait_until(r, [&] { return r.radio().mode == RadioMode::am; }));
    note.clear();
    r.zero_beat();
    EXPECT_NE(note.find("AM has no sideband"), std::string::npos) << note;
    EXPECT_FALSE(r.retune_click(70));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.dial_hz(), 7'200'000);

    // Outside the CW filters there is no pitch to beat against.
    r.press_filter(*filter_index("ssb2400"));
    r.zero_beat();
    EXPECT_NE(note.find("CW filters"), std::string::npos) << note;
}

TEST(RadioModel, AClickWithShiftRetunesTheRadioSoTheClickedToneLandsOnThePitch) {
    RigctldServer server;
    Receiver r;
    r.press_filter(*filter_index("cw400"));
    link_to(r, server);
    const struct {
        const char* mode;
        int64_t moved;  // for a click at 650 Hz with the pitch at 600 Hz
    } cases[] = {{"CW", 50}, {"CWR", -50}, {"USB", 50}, {"LSB", -50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        server.tune(7'040'000, c.mode);
        ASSERT_TRUE(wait_until(r, [&] { return r.radio().dial_hz == 7'040'000 && r.radio().mode != RadioMode::fm; }));
        ASSERT_TRUE(wait_until(r, [&] { return std::string(radio_mode_name(r.radio().mode)) ==
                                                (std::string(c.mode) == "CWR" ? "CW-R" : c.mode); }));
        EXPECT_TRUE(r.retune_click(65));
        EXPECT_TRUE(wait_until(r, [&] { return server.dial_hz() == 7'040'000 + c.moved; })) << server.dial_hz();
    }
}

TEST(RadioModel, TrackCanMoveTheRadioInsteadOfThePitch) {
    RigctldServer server;
    server.tune(7'030'000, "CWR");
    Receiver r;
    r.press_filter(*filter_index("cw400"));
    link_to(r, server);
    ASSERT_TRUE(wait_until(r, [&] { return r.radio().mode == RadioMode::cw_r; }));
    ASSERT_TRUE(r.set(Option::track_moves, 1));
    ASSERT_TRUE(r.set(Option::track, 1));
    const double rf = rf_heard_at("CWR", 641.0, 7'030'000);
    RadioAudio audio;
    // The signal drifts 10 Hz down; the radio follows it.
    for (int block = 0; block < 150; ++block) {
        const double drift = block < 50 ? 0.0 : 10.0;
        audio.play(r, heard("CWR", rf - drift, server.dial_hz()), 1024);
        r.poll_cw();
        r.poll_radio();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(r.value(Option::pitch), 600) << "the pitch stays";
    EXPECT_NEAR(heard("CWR", rf - 10.0, server.dial_hz()), kPitch, 3.0) << server.dial_hz();
}

TEST(RadioModel, FollowPicksTheFilterLastUsedInTheRadiosModeAndOnlyWhenSwitchedOn) {
    RigctldServer server;
    server.tune(7'030'000, "CW");
    Receiver r;
    const auto filter = [&] { return std::string(filter_names()[r.value(Option::filter)]); };
    link_to(r, server);
    ASSERT_TRUE(wait_until(r, [&] { return r.radio().mode == RadioMode::cw; }));
    EXPECT_EQ(filter(), "bypass") << "Follow is off at first";

    ASSERT_TRUE(r.set(Option::follow_radio, 1));
    EXPECT_EQ(filter(), "cw400") << "switched on in CW: the CW filter, as none was used yet";
    r.press_filter(*filter_index("cw200"));
    const struct {
        const char* mode;
        RadioMode seen;
        const char* filter;  // picked when the radio comes to the mode
        const char* pressed;  // then pressed by hand, or nullptr
    } steps[] = {
        {"USB", RadioMode::usb, "ssb2400", "ssb1600"},
        {"AM", RadioMode::am, "bypass", nullptr},
        {"CWR", RadioMode::cw_r, "cw200", "cw_man"},
        {"LSB", RadioMode::lsb, "ssb1600", nullptr},
        {"FM", RadioMode::fm, "bypass", nullptr},
        {"CW", RadioMode::cw, "cw_man", nullptr},
    };
    for (const auto& step : steps) {
        server.tune(7'030'000, step.mode);
        EXPECT_TRUE(wait_until(r, [&] { return r.radio().mode == step.seen; })) << step.mode;
        EXPECT_EQ(filter(), step.filter) << step.mode;
        if (step.pressed != nullptr) r.press_filter(*filter_index(step.pressed));
    }
    // A filter pressed by hand stands while the radio's mode stays.
    r.press_filter(*filter_index("cw800"));
    std::this_thread::sleep_for(600ms);
    r.poll_radio();
    EXPECT_EQ(filter(), "cw800");

    ASSERT_TRUE(r.set(Option::follow_radio, 0));
    server.tune(7'030'000, "USB");
    EXPECT_TRUE(wait_until(r, [&] { return r.radio().mode == RadioMode::usb; }));
    EXPECT_EQ(filter(), "cw800");
}

TEST(RadioModel, TheLinkIsKeptInTheSettingsButNotInProfiles) {
    Receiver r;
    ASSERT_TRUE(r.set(Option::rig_model, 3073));
    ASSERT_TRUE(r.set_text(Option::rig_port, "/dev/ttyUSB0"));
    ASSERT_TRUE(r.set(Option::rig_speed, 19200));
    const SettingsMap kept = to_settings(r.values());
    EXPECT_EQ(kept.at("radio/link"), "off");
    EXPECT_EQ(kept.at("radio/model"), "3073");
    EXPECT_EQ(kept.at("radio/port"), "/dev/ttyUSB0");
    std::vector<std::string> notes;
    EXPECT_EQ(from_settings(kept, notes), r.values());

    ProfileBook book;
    ASSERT_TRUE(book.save("40m", r.values()));
    for (const auto& [key, value] : book.to_settings()) EXPECT_EQ(key.find("radio/"), std::string::npos) << key;
    EXPECT_EQ(overlay_profile(r.values(), *book.find("40m"))[Option::rig_model], 3073);
}

}  // namespace
}  // namespace vortane
