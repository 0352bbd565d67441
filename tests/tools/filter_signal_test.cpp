// SPDX-License-Identifier: GPL-3.0-or-later
// The file tool's signal, standard-output and durability paths, with the
// built program: a signal that ends a run removes the hidden partial file and
// leaves the old OUTPUT untouched; a signal the program was started with
// ignored stays ignored; output that cannot reach standard output is an error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/sound_test_files.h"
#include "soundfile/partial_file_cleanup.h"

namespace vortane {
namespace {

using test::ScratchDir;

constexpr int64_t kFrames = 20000;  // of the generated input, 10240 Hz stereo

struct Launch {
    std::vector<std::string> args;
    int ignored = 0;               // a signal the program starts with ignored (as under nohup)
    rlim_t file_size_limit = 0;    // RLIMIT_FSIZE in bytes, 0 for none
    std::string stdout_to;         // a file to write standard output to; empty: a file in dir
};

Launch launch(std::vector<std::string> args, int ignored = 0, rlim_t file_size_limit = 0, std::string stdout_to = "") {
    return Launch{std::move(args), ignored, file_size_limit, std::move(stdout_to)};
}

// Starts the program in dir as a shell would, with every signal at its default
// but how.ignored.
pid_t start_program(const ScratchDir& dir, const Launch& how) {
    std::vector<std::string> argv_text{VORTANE_FILTER_EXE};
    argv_text.insert(argv_text.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = how.stdout_to.empty() ? dir.file("../" + dir.path().filename().string() + ".stdout")
                                                     : how.stdout_to;
    const std::string err = dir.file("../" + dir.path().filename().string() + ".stderr");

    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    if (how.ignored != 0) ::signal(how.ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (how.file_size_limit != 0) {
        const rlimit fsize{how.file_size_limit, how.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &fsize);
    }
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(dir.path().c_str()) != 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

std::string stderr_of(const ScratchDir& dir) { return test::read_text(dir.file("../" + dir.path().filename().string() + ".stderr")); }

void remove_captures(const ScratchDir& dir) {
    std::filesystem::remove(dir.file("../" + dir.path().filename().string() + ".stdout"));
    std::filesystem::remove(dir.file("../" + dir.path().filename().string() + ".stderr"));
}

bool has_hidden_file(const ScratchDir& dir) {
    for (const auto& name : dir.names()) {
        if (name[0] == '.') return true;
    }
    return false;
}

// Waits until the run has made its hidden partial file. No time is asserted:
// the limit only keeps a broken program from hanging the suite.
bool wait_for_partial_file(const ScratchDir& dir, pid_t pid) {
    for (int i = 0; i < 6000; ++i) {
        if (has_hidden_file(dir)) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits for the program to end. The limit only keeps a hanging program from
// hanging the suite: it is killed and the test fails.
int wait_for_end(pid_t pid) {
    for (int i = 0; i < 12000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end";
    return status;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

TEST(FilterProgramSignals, SignalStandardOutputAndDurabilityPaths) {
    enum class Input { none, fifo, file };
    enum class Then { killed, completes, exits_1 };
    struct Case {
        const char* name;
        Input input;
        Launch how;
        int send;  // sent once the run has made its partial file
        Then then;
        int signal_seen;  // the signal that ends the program, for Then::killed
    };
    const std::string kOld = "old output";
    const std::vector<std::string> kRun{"-q", "in.wav", "out.wav"};
    const std::vector<Case> cases = {
        {"SIGINT ends cleanly", Input::fifo, launch(kRun), SIGINT, Then::killed, SIGINT},
        {"SIGTERM ends cleanly", Input::fifo, launch(kRun), SIGTERM, Then::killed, SIGTERM},
        {"SIGHUP ends cleanly", Input::fifo, launch(kRun), SIGHUP, Then::killed, SIGHUP},
        {"SIGQUIT (Ctrl-\\) ends cleanly", Input::fifo, launch(kRun), SIGQUIT, Then::killed, SIGQUIT},
        {"SIGALRM ends cleanly", Input::fifo, launch(kRun), SIGALRM, Then::killed, SIGALRM},
        {"SIGXFSZ of the file-size limit ends cleanly", Input::file, launch(kRun, 0, 16384), 0, Then::killed, SIGXFSZ},
        {"SIGHUP under nohup completes", Input::fifo, launch(kRun, SIGHUP), SIGHUP, Then::completes, 0},
        {"SIGINT in a background job completes", Input::fifo, launch(kRun, SIGINT), SIGINT, Then::completes, 0},
        {"--print-taps > /dev/full exits 1", Input::none, launch({"--print-taps"}, 0, 0, "/dev/full"), 0, Then::exits_1, 0},
        {"--help > /dev/full exits 1", Input::none, launch({"--help"}, 0, 0, "/dev/full"), 0, Then::exits_1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        test::write_sound16(dir.file("whole.wav"), 10240, 2, std::vector<int16_t>(2 * kFrames, 1000));
        const std::string whole = test::read_text(dir.file("whole.wav"));
        std::filesystem::remove(dir.file("whole.wav"));
        test::write_text(dir.file("out.wav"), kOld);

        // A pipe as INPUT keeps the run going until the test has sent its signal.
        int feed = -1;
        if (c.input == Input::fifo) {
            ASSERT_EQ(::mkfifo(dir.file("in.wav").c_str(), 0644), 0);
            feed = ::open(dir.file("in.wav").c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
            ASSERT_GE(feed, 0);
            write_all(feed, whole.substr(0, whole.size() / 4));
        } else if (c.input == Input::file) {
            test::write_text(dir.file("in.wav"), whole);
        }
        const auto before = dir.names();

        const pid_t pid = start_program(dir, c.how);
        ASSERT_GT(pid, 0);
        if (c.send != 0) {
            ASSERT_TRUE(wait_for_partial_file(dir, pid)) << "the run ended before the signal";
            ASSERT_EQ(::kill(pid, c.send), 0);
        }
        if (feed >= 0) {
            if (c.then == Then::completes) write_all(feed, whole.substr(whole.size() / 4));
            ::close(feed);  // the end of INPUT
        }
        const int status = wait_for_end(pid);
        const std::string err = stderr_of(dir);
        remove_captures(dir);

        EXPECT_EQ(dir.names(), before) << "a partial file was left behind";
        switch (c.then) {
            case Then::killed:
                ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << err;
                EXPECT_EQ(WTERMSIG(status), c.signal_seen);
                EXPECT_EQ(test::read_text(dir.file("out.wav")), kOld);
                break;
            case Then::completes:
                ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
                EXPECT_EQ(WEXITSTATUS(status), 0) << err;
                EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), kFrames);
                break;
            case Then::exits_1:
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 1);
                EXPECT_EQ(err.find("vortane-filter: cannot write to standard output"), 0u) << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                break;
        }
    }
}

// The run's summary line on a full standard output: OUTPUT is complete, but
// the run still ends with 1, since what it printed was lost.
TEST(FilterProgramSignals, SummaryLineThatCannotBeWrittenIsAnError) {
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 2, std::vector<int16_t>(2 * 3000, 1000));
    const pid_t pid = start_program(dir, launch({"in.wav", "out.wav"}, 0, 0, "/dev/full"));
    const int status = wait_for_end(pid);
    const std::string err = stderr_of(dir);
    remove_captures(dir);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find("standard output: No space left on device"), std::string::npos) << err;
    EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 3000);
}

// The file is synced before it takes OUTPUT's name and the folder after, so
// a power cut leaves either the old file or the new one, whole. Watched with
// strace, which sees the calls the program really makes.
TEST(FilterProgramSignals, OutputIsOnDiskBeforeAndAfterItsRename) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 2, std::vector<int16_t>(2 * 3000, 1000));
    const std::string trace = dir.file("../" + dir.path().filename().string() + ".trace");
    const std::string cmd = "cd '" + dir.path().string() + "' && strace -f -qq -o '" + trace +
                            "' -e trace=fsync,fdatasync,rename,renameat,renameat2 '" VORTANE_FILTER_EXE
                            "' -q in.wav out.wav";
    const int status = std::system(cmd.c_str());
    const std::string calls = test::read_text(trace);
    std::filesystem::remove(trace);
    if (calls.find("PTRACE") != std::string::npos || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
        GTEST_SKIP() << "strace cannot trace here: " << calls;
    }
    const size_t rename = calls.find("rename");
    ASSERT_NE(rename, std::string::npos) << calls;
    const size_t sync_before = calls.rfind("sync(", rename);
    const size_t sync_after = calls.find("sync(", rename);
    EXPECT_NE(sync_before, std::string::npos) << "the file is not synced before the rename:\n" << calls;
    EXPECT_NE(sync_after, std::string::npos) << "the folder is not synced after the rename:\n" << calls;
    EXPECT_NE(calls.find("\"out.wav\") = 0", rename), std::string::npos) << calls;
}

// Sets a file's times back by `seconds`, as time passing would.
void age_file(const std::string& path, int seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A run killed with SIGKILL cannot remove its hidden partial file; the next
// run for the same OUTPUT does, once it is old enough that no run can be
// making it right now. Partial files of a run still going (even one waiting
// on its input), of other outputs, too young, or not named as ours stay.
TEST(FilterProgramSignals, PartialFilesOfKilledRunsGoWithTheNextRun) {
    ScratchDir dir;
    test::write_sound16(dir.file("whole.wav"), 10240, 2, std::vector<int16_t>(2 * kFrames, 1000));
    const std::string whole = test::read_text(dir.file("whole.wav"));
    std::filesystem::remove(dir.file("whole.wav"));
    test::write_text(dir.file("in.wav"), whole);

    // The hidden file a run started after `before` has made, once it is there.
    const auto new_partial = [&](const std::set<std::string>& before, pid_t pid) {
        for (int i = 0; i < 6000; ++i) {
            for (const auto& n : dir.names()) {
                if (before.count(n) == 0 && n[0] == '.') return n;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    };
    // A run that is SIGKILLed while it waits for the rest of its input.
    ASSERT_EQ(::mkfifo(dir.file("slow.wav").c_str(), 0644), 0);
    const auto killed_partial = [&] {
        const auto before = dir.names();
        const int feed = ::open(dir.file("slow.wav").c_str(), O_RDWR | O_CLOEXEC);
        write_all(feed, whole.substr(0, whole.size() / 4));
        const pid_t pid = start_program(dir, launch({"-q", "slow.wav", "out.wav"}));
        const std::string made = new_partial(before, pid);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(feed);
        return made;
    };
    const std::string old_leftover = killed_partial();
    ASSERT_EQ(old_leftover.rfind(".out.wav.partial-", 0), 0u) << old_leftover;
    const std::string young_leftover = killed_partial();
    ASSERT_FALSE(young_leftover.empty());
    age_file(dir.file(old_leftover), 3600);

    // Look-alikes that are not ours, however old.
    const std::vector<std::string> strangers = {".other.wav.partial-ABC123", ".out.wav.partial-AB_123",
                                                ".out.wav.partial-ABC1234", "out.wav.partial-ABC123"};
    for (const auto& name : strangers) {
        test::write_text(dir.file(name), "x");
        age_file(dir.file(name), 3600);
    }

    // A run still going, waiting on its input, with an old partial file.
    const int feed = ::open(dir.file("slow.wav").c_str(), O_RDWR | O_CLOEXEC);
    write_all(feed, whole.substr(0, whole.size() / 4));
    const auto before_live = dir.names();
    const pid_t live = start_program(dir, launch({"-q", "slow.wav", "out.wav"}));
    const std::string live_partial = new_partial(before_live, live);
    ASSERT_FALSE(live_partial.empty());
    age_file(dir.file(live_partial), 3600);

    // The next run for out.wav.
    const pid_t next = start_program(dir, launch({"-q", "in.wav", "out.wav"}));
    const int status = wait_for_end(next);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stderr_of(dir);
    const auto names = dir.names();
    EXPECT_EQ(names.count(old_leftover), 0u) << "the old leftover of the killed run stays";
    EXPECT_EQ(names.count(young_leftover), 1u) << "a leftover too young to be sure of went";
    EXPECT_EQ(names.count(live_partial), 1u) << "the partial file of a run still going went";
    for (const auto& name : strangers) EXPECT_EQ(names.count(name), 1u) << name;

    // The run that was waiting completes, undisturbed.
    write_all(feed, whole.substr(whole.size() / 4));
    ::close(feed);
    const int live_status = wait_for_end(live);
    EXPECT_TRUE(WIFEXITED(live_status) && WEXITSTATUS(live_status) == 0) << stderr_of(dir);
    remove_captures(dir);
    EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), kFrames);
    EXPECT_EQ(dir.names().count(live_partial), 0u);
}

// A registered file goes with any signal that ends the process; a name that
// could not be registered is refused aloud, never silently.
TEST(PartialFileCleanup, RegisteredFileGoesWithTheSignalAndLongNamesAreRefused) {
    ScratchDir dir;
    test::write_text(dir.file(".partial"), "x");
    test::write_text(dir.file("kept"), "x");
    for (int sig : {SIGTERM, SIGQUIT, SIGUSR2, SIGRTMIN + 3}) {
        SCOPED_TRACE(sig);
        test::write_text(dir.file(".partial"), "x");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
            remove_partial_output_on_signal();
            const int dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            register_partial_file(dir_fd, ".partial");
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(dir.names(), (std::set<std::string>{"kept"}));
    }
    EXPECT_THROW(register_partial_file(AT_FDCWD, std::string(NAME_MAX + 1, 'a')), std::length_error);
    EXPECT_THROW(register_partial_file(AT_FDCWD, "a/b"), std::length_error);
}

}  // namespace
}  // namespace vortane
