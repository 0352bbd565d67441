// SPDX-License-Identifier: GPL-3.0-or-later
// Listing with a JACK server that hangs (SIGSTOP) and no other device: the
// JACK rows may be there, so the lists are made without them and the note
// says why, instead of a modal "no device" message holding up the start.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/audio_rig.h"
#include "tests/support/jack_server.h"

namespace vortane::test {
namespace {

TEST(JackListing, AHungServerWithNoOtherDeviceGivesTheNoteAndNoMessage) {
    JackServer server;
    // The only ALSA device is a sound card that does not exist.
    AudioRig rig(AlsaSandbox::RawConfig{"pcm.default { type hw card 0 }\n"});
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    list_audio_devices(*rig.audio, rig.view);
    kill(server.pid(), SIGCONT);
    for (const std::string& event : rig.view.events) EXPECT_NE(event.rfind("message:", 0), 0u) << event;
    EXPECT_TRUE(rig.view.input_rows.empty());
    EXPECT_NE(rig.audio->jack_note.find("JACK server did not answer"), std::string::npos) << rig.audio->jack_note;

    // Listed again with the server answering, its rows are there and the note goes.
    list_audio_devices(*rig.audio, rig.view);
    EXPECT_TRUE(rig.audio->jack_note.empty());
    EXPECT_EQ(rig.view.input_rows, std::vector<std::string>{"system"});
}

}  // namespace
}  // namespace vortane::test
