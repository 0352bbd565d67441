// SPDX-License-Identifier: GPL-3.0-or-later
// Device listing, the messages of the stream control and the Start/Stop states
// that need no running stream, against userspace ALSA devices.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <portaudio.h>

#include "tests/support/audio_rig.h"

namespace vortane::test {
namespace {

using Events = std::vector<std::string>;

// The device kind decides which list a device enters: capture goes to the inputs, playback to the
// outputs, duplex to both. The names differ, so a row in the wrong list or the wrong order shows
// up in the comparison.
TEST(AudioDevices, ListsRecordingAndPlayingDevicesWithTheirIndexes) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"rec_a", DeviceKind::capture, {}},
        {"rec_b", DeviceKind::capture, {}},
        {"rec_c", DeviceKind::capture, {}},
        {"play_d", DeviceKind::playback, {}},
        {"play_e", DeviceKind::playback, {}},
        {"play_f", DeviceKind::playback, {}},
        {"both_g", DeviceKind::duplex, {}},
    });
    list_audio_devices(*rig.audio, rig.view);

    // Listing records a single event; the rows are kept in vectors of their own, so they are
    // compared separately below.
    EXPECT_EQ(rig.view.events, Events{"clear"});
    EXPECT_EQ(rig.view.input_rows, (std::vector<std::string>{"rec_a", "rec_b", "rec_c", "both_g", "default"}));
    EXPECT_EQ(rig.view.output_rows,
              (std::vector<std::string>{"play_d", "play_e", "play_f", "both_g", "default"}));

    // Row r of each list stands for the library's device of that name, in
    // ascending index order; a duplex device is found through both tables.
    const auto check_table = [](const std::vector<DeviceRow>& table, const std::vector<std::string>& rows) {
        // A failed ASSERT in this lambda returns from the lambda only, before the loop can index a
        // shorter list out of range.
        ASSERT_EQ(table.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(table[r].device);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->name, rows[r]) << "row " << r;
            EXPECT_EQ(table[r].name, rows[r]) << "row " << r;
            // Row 0 has no predecessor. The strict comparison also rules out the same device
            // listed twice.
            if (r > 0) {
                EXPECT_LT(table[r - 1].device, table[r].device);
            }
        }
    };
    check_table(rig.audio->input_rows, rig.view.input_rows);
    check_table(rig.audio->output_rows, rig.view.output_rows);
    // Three one-way devices come before both_g in each list, so it sits at row 3 in both and must
    // carry one library index.
    EXPECT_EQ(rig.audio->input_rows[3].device, rig.audio->output_rows[3].device);
    // The lists hold 5 + 5 rows, but both_g and default each appear in both, which leaves 10 - 2 =
    // 8 devices.
    EXPECT_EQ(Pa_GetDeviceCount(), 8);
}

TEST(AudioDevices, LongDeviceNamesAreKeptWhole) {
    // The name is 9 + 100 = 109 characters long, so a shortened copy would fail the comparison
    // below.
    const std::string long_name = "recorder_" + std::string(100, 'x');
    AudioRig rig(std::vector<SandboxDevice>{{long_name, DeviceKind::capture, {}}});
    list_audio_devices(*rig.audio, rig.view);
    ASSERT_FALSE(rig.view.input_rows.empty());
    EXPECT_EQ(rig.view.input_rows[0], long_name);
}

TEST(AudioDevices, NoDevicesIsReportedAndStartThenFindsNoDefault) {
    // The only device is a sound card that does not exist, so nothing is listed.
    AudioRig rig(AlsaSandbox::RawConfig{"pcm.default { type hw card 0 }\n"});
    list_audio_devices(*rig.audio, rig.view);
    // With no devices the message is the only event: the view does not get the "clear" of a
    // successful listing.
    EXPECT_EQ(rig.view.events, Events{"message: Pa_CountDevices() returns 0 device"});
    EXPECT_TRUE(rig.view.input_rows.empty());
    EXPECT_TRUE(rig.view.output_rows.empty());

    // Start with nothing to choose fails and ends stopped, so a second Start tries again.
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    EXPECT_EQ(rig.audio->stream, nullptr);
    const std::string no_input = "message: No input device is selected and there is no default input device.\n";
    // Each failed Start adds three events, with the indicator back to OFF before the message
    // appears: 1 + 3 + 3 = 7 in all.
    EXPECT_EQ(rig.view.events,
              (Events{"message: Pa_CountDevices() returns 0 device", "ON", "OFF", no_input, "ON", "OFF", no_input}));
}

TEST(AudioDevices, FailedInitialisationIsReportedAndStartFailsCleanly) {
    AudioRig rig(AlsaSandbox::RawConfig{"pcm.default { type null\n"});  // unbalanced brace
    list_audio_devices(*rig.audio, rig.view);
    EXPECT_FALSE(rig.audio->initialised);
    EXPECT_TRUE(rig.view.input_rows.empty());
    EXPECT_TRUE(rig.view.output_rows.empty());

    // Start still runs its full ON, OFF, message sequence here, but with a different library error
    // from the one the listing reported.
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    EXPECT_EQ(rig.view.events, (Events{"message: PortAudio error: Unanticipated host error\n", "ON", "OFF",
                                       "message: PortAudio error: PortAudio not initialized\n"}));
}

TEST(AudioDevices, FailedOpenShowsTheLibraryTextAndEndsStopped) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"mono_mic", DeviceKind::mono_capture, {}},
        {"speaker", DeviceKind::playback, {}},
    });
    list_audio_devices(*rig.audio, rig.view);
    rig.view.select("mono_mic", "speaker");
    // Confirms that the mono device is really selected; with no row selected, Start would turn to
    // the default device instead.
    ASSERT_EQ(rig.view.input_selection, 0);

    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    EXPECT_EQ(rig.audio->stream, nullptr);
    EXPECT_EQ(rig.view.events,
              (Events{"clear", "ON", "OFF", "message: PortAudio error: Invalid number of channels\n"}));

    // Stopped, so a second Start tries again (and fails the same way).
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    // One message for each Start shows that the second call was a real attempt and was not ignored
    // as already running.
    EXPECT_EQ(rig.view.messages().size(), 2u);
    // The refused input also keeps the valid output device from playing, so its file is never
    // created.
    EXPECT_FALSE(std::filesystem::exists(rig.sandbox.output_file("speaker")));
}

TEST(AudioDevices, StopBeforeAnyStartOnlyTurnsTheIndicatorOff) {
    AudioRig rig(std::vector<SandboxDevice>{{"both", DeviceKind::duplex, {}}});
    list_audio_devices(*rig.audio, rig.view);
    stop_audio(*rig.audio, rig.state.running, rig.view);
    stop_audio(*rig.audio, rig.state.running, rig.view);
    // halt_audio gets neither the view nor the running flag, so the expected events hold one OFF
    // for each of the two stops and nothing for this call.
    halt_audio(*rig.audio);
    EXPECT_FALSE(rig.state.running);
    EXPECT_EQ(rig.audio->stream, nullptr);
    EXPECT_EQ(rig.view.events, (Events{"clear", "OFF", "OFF"}));
}

TEST(AudioEnvironment, AsksForAlsaRateConversionUnlessTheUserChose) {
    const char* saved = std::getenv("PA_ALSA_PLUGHW");
    // The text is copied because setenv and unsetenv below may invalidate the pointer from getenv;
    // after that, saved serves only to tell set from unset.
    const std::string saved_value = saved != nullptr ? saved : "";

    struct Case {
        const char* before;  // nullptr: unset
        const char* after;
    };
    for (const Case& c : {Case{nullptr, "1"}, Case{"0", "0"}, Case{"1", "1"}}) {
        if (c.before != nullptr) {
            // The final 1 allows overwriting: the first case leaves "1" behind, which the second
            // must replace with "0".
            setenv("PA_ALSA_PLUGHW", c.before, 1);
        } else {
            unsetenv("PA_ALSA_PLUGHW");
        }
        prepare_audio_environment();
        ASSERT_NE(std::getenv("PA_ALSA_PLUGHW"), nullptr);
        EXPECT_STREQ(std::getenv("PA_ALSA_PLUGHW"), c.after) << (c.before ? c.before : "unset");
    }

    // The environment is shared by the whole process, so the earlier state is put back for later
    // tests. A variable that was unset is removed again, since an empty value would still count as
    // set.
    if (saved != nullptr) {
        setenv("PA_ALSA_PLUGHW", saved_value.c_str(), 1);
    } else {
        unsetenv("PA_ALSA_PLUGHW");
    }
}

}  // namespace
}  // namespace vortane::test
