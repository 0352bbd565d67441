// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK test rig on its own, without PortAudio: the private server (its
// settings, kill and restart, no server left behind even when the test
// process dies) and the probe, looped back on itself.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/jack_probe.h"
#include "tests/support/jack_server.h"
#include "tests/support/signal_delay.h"

namespace vortane::test {
namespace {

using std::chrono::milliseconds;

// Files the server keeps in JACK's folder under its own name.
std::vector<std::string> files_of(const JackServer& server) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string file = entry.path().filename().string();
        if (file.find("_" + server.name() + "_") != std::string::npos) out.push_back(file);
    }
    return out;
}

struct ServerCase {
    int period;
    int capture_ports;
    int playback_ports;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << "period " << c.period << ", " << c.capture_ports << " capture and " << c.playback_ports
        << " playback ports";
}

std::string case_name(const ::testing::TestParamInfo<ServerCase>& info) {
    const ServerCase& c = info.param;
    return "period" + std::to_string(c.period) + "_ports" + std::to_string(c.capture_ports) + "x" +
           std::to_string(c.playback_ports);
}

class JackServerSettings : public ::testing::TestWithParam<ServerCase> {};

TEST_P(JackServerSettings, ClientsSeeThePrivateServerAsConfigured) {
    const ServerCase c = GetParam();
    JackServerOptions options;
    options.period = c.period;
    options.capture_ports = c.capture_ports;
    options.playback_ports = c.playback_ports;
    JackServer server(options);

    EXPECT_EQ(std::getenv("JACK_DEFAULT_SERVER"), server.name());

    JackProbe probe;  // on the default server, i.e. this one
    EXPECT_EQ(probe.sample_rate(), 10240);
    EXPECT_EQ(probe.period(), c.period);
    EXPECT_EQ(probe.ports_of("system", JackPortIsOutput).size(), static_cast<size_t>(c.capture_ports));
    EXPECT_EQ(probe.ports_of("system", JackPortIsInput).size(), static_cast<size_t>(c.playback_ports));
    EXPECT_EQ(probe.ports_of(probe.name(), JackPortIsOutput),
              (std::vector<std::string>{probe.name() + ":play_1", probe.name() + ":play_2"}));
}

INSTANTIATE_TEST_SUITE_P(Periods, JackServerSettings,
                         ::testing::Values(ServerCase{128, 2, 2}, ServerCase{1024, 4, 3}, ServerCase{32, 1, 1}),
                         case_name);

TEST(JackServer, KillIsNoticedByClientsAndARestartServesNewOnes) {
    JackServer server;
    const pid_t first = server.pid();
    {
        JackProbe probe;
        ASSERT_TRUE(server.running());
        server.kill();
        EXPECT_FALSE(server.running());
            // The client library notices the lost connection on its own thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!probe.server_gone() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        EXPECT_TRUE(probe.server_gone());
    }
    EXPECT_TRUE(files_of(server).empty()) << "left behind: " << files_of(server).front();
    EXPECT_THROW(JackProbe{}, std::runtime_error);

    server.start();
    ASSERT_TRUE(server.running());
    EXPECT_NE(server.pid(), first);
    JackProbe again;
    EXPECT_EQ(again.period(), 128);
    EXPECT_FALSE(again.server_gone());
}

TEST(JackServer, StopEndsTheServerAndRemovesItsFiles) {
    JackServer server;
    const pid_t pid = server.pid();
    EXPECT_FALSE(files_of(server).empty());
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_NE(kill(pid, 0), 0);  // reaped, so gone
    EXPECT_TRUE(files_of(server).empty());
    server.stop();  // a second stop does nothing
}

TEST(JackServer, TwoServersInOneProcessAreIndependent) {
    JackServer first;
    const std::string first_name = first.name();
    {
        JackServer second;
        EXPECT_NE(second.name(), first_name);
        EXPECT_EQ(std::getenv("JACK_DEFAULT_SERVER"), second.name());
        first.kill();
        JackProbe probe;  // the default is now the second one, which still runs
        EXPECT_FALSE(probe.server_gone());
    }
    // The second one restored the name it replaced.
    EXPECT_EQ(std::getenv("JACK_DEFAULT_SERVER"), first_name);
}

TEST(JackServer, ServerEndsWhenTheTestProcessDies) {
    // Orphans of the child come to this process, which can then see how they
    // end and reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A test process that crashes: no destructor runs.
        close(pipe_fds[0]);
        JackServer server;
        const pid_t jackd = server.pid();
        if (write(pipe_fds[1], &jackd, sizeof jackd) != sizeof jackd) _exit(1);
        raise(SIGKILL);
    }
    close(pipe_fds[1]);
    pid_t jackd = -1;
    const ssize_t got = read(pipe_fds[0], &jackd, sizeof jackd);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof jackd)) << "the child did not start a server";
    ASSERT_TRUE(WIFSIGNALED(status));

    int jackd_status = 0;
    pid_t reaped = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((reaped = waitpid(jackd, &jackd_status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (reaped == 0) {
        kill(jackd, SIGKILL);
        waitpid(jackd, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, jackd) << "jackd outlived the process that started it";
    EXPECT_TRUE(WIFSIGNALED(jackd_status) && WTERMSIG(jackd_status) == SIGKILL);

    // Its name is free again and a new server can use it.
    JackServer next;
    EXPECT_TRUE(next.running());
}

TEST(JackProbe, LoopedBackOnItselfRecordsWhatItPlaysInTheSameFrames) {
    JackServer server;
    JackProbe probe;
    probe.patch_into(probe.name());  // play_k -> record_k

    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    std::vector<float> noise(3000);
    for (float& v : noise) v = level(random);
    std::vector<float> click(100, 0.0f);
    click[0] = 1.0f;
    const size_t frames = 8 * 128 * 4;
    probe.play({noise, click}, frames);
    ASSERT_TRUE(probe.wait_recorded(frames, std::chrono::seconds(10)));

    const std::vector<float> noise_rec = probe.recording(0, frames);
    const std::vector<float> click_rec = probe.recording(1, frames);
    const std::optional<size_t> delay = find_delay(noise, noise_rec);
    ASSERT_TRUE(delay.has_value());
    // A port with one connection reads the connected output's buffer itself,
    // and the probe writes before it reads: play and record line up exactly,
    // so a delay measured through another client is all that client's and
    // the graph's.
    EXPECT_EQ(*delay, 0u);
    EXPECT_EQ(find_delay(click, click_rec), delay);
    for (size_t k = 0; k < noise_rec.size(); ++k) {
        const float expected = k >= *delay && k - *delay < noise.size() ? noise[k - *delay] : 0.0f;
        ASSERT_EQ(noise_rec[k], expected) << "frame " << k;
    }

    // A second take on the same probe starts from scratch.
    probe.play({click, noise}, 1024);
    ASSERT_TRUE(probe.wait_recorded(1024, std::chrono::seconds(10)));
    EXPECT_EQ(find_delay(click, probe.recording(0, 1024)), delay);
}

}  // namespace
}  // namespace vortane::test
