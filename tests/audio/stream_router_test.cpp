// SPDX-License-Identifier: GPL-3.0-or-later
// Which stream serves two picked rows: the desktop servers' own streams for
// their ALSA rows while the server is there, PortAudio otherwise.
#include "audio/stream_router.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vortane {
namespace {

// Checks how a pair of picked row names and two presence flags become a ServerChoice, and how
// those flags are found from listening Unix sockets. The first test passes the flags by hand and
// touches no files. The second points the runtime folder at a temporary one, then goes from empty
// folder to plain file to real sockets and asks both probes along the way.
TEST(StreamRouter, ServerRowsGoToTheServerThatIsThere) {
    struct Case {
        const char* input;
        const char* output;
        bool pipewire;
        bool pulse;
        ServerChoice expected;
    };
    // A default row goes along with the server the other side names. Two defaults take PipeWire
    // before PulseAudio when both are there. A pair naming both servers, or a hardware device on
    // either side, gives none.
    const Case cases[] = {
        {"pipewire", "pipewire", true, true, ServerChoice::pipewire},
        {"default", "pipewire", true, false, ServerChoice::pipewire},
        {"pipewire", "pipewire", false, true, ServerChoice::none},  // no server: ALSA's row says why
        {"pulse", "pulse", true, true, ServerChoice::pulse},
        {"pulse", "default", false, true, ServerChoice::pulse},
        {"pulse", "pulse", false, false, ServerChoice::none},
        {"default", "default", true, true, ServerChoice::pipewire},
        {"default", "default", false, true, ServerChoice::pulse},
        {"default", "default", false, false, ServerChoice::none},
        {"pipewire", "pulse", true, true, ServerChoice::none},
        {"USB Audio CODEC: - (hw:1,0)", "default", true, true, ServerChoice::none},
        {"default", "hw:0,0", true, true, ServerChoice::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server_for_rows(c.input, c.output, c.pipewire, c.pulse), c.expected)
            << c.input << " / " << c.output << ", pipewire " << c.pipewire << ", pulse " << c.pulse;
    }
}

// A listening socket at path, as a server leaves it.
int listen_at(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // bind makes the socket file, and listen lets a client connect to it. If socket failed, fd is
    // -1 and bind fails too, so one branch handles all three.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(StreamRouter, ServersAreFoundByTheirSocketsInTheRuntimeFolder) {
    char folder[] = "/tmp/vortane-router-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Values inherited from the session running the test must not steer the probes.
    for (const char* variable : {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER", "PULSE_RUNTIME_PATH"})
        unsetenv(variable);
    setenv("XDG_RUNTIME_DIR", folder, 1);

    EXPECT_FALSE(pipewire_server_present());
    EXPECT_FALSE(pulse_server_present());

    // A plain file where the socket belongs is no server.
    const std::string pipewire = std::string(folder) + "/pipewire-0";
    { FILE* f = std::fopen(pipewire.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_FALSE(pipewire_server_present());
    // bind fails on a path that exists, so the plain file has to go first.
    std::filesystem::remove(pipewire);

    const int pw = listen_at(pipewire);
    ASSERT_GE(pw, 0);
    // bind makes no missing folders.
    std::filesystem::create_directory(std::string(folder) + "/pulse");
    const int pa = listen_at(std::string(folder) + "/pulse/native");
    ASSERT_GE(pa, 0);
    EXPECT_TRUE(pipewire_server_present());
    EXPECT_TRUE(pulse_server_present());

    close(pw);
    close(pa);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vortane
