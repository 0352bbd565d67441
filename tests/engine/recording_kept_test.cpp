// SPDX-License-Identifier: GPL-3.0-or-later
// What a recording wrote is never lost: a full disk stops it at once with the
// reason and keeps a valid file of everything that reached the disk; SIGTERM,
// SIGHUP and SIGINT finish the file under its name; after SIGKILL the next
// start names the partial file and mends its header. Each kept file must
// read back as the known pattern, with a header that tells its true length.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/recorder.h"
#include "tests/engine/recording_pattern.h"

namespace vortane {
namespace {

namespace fs = std::filesystem;
using test::heard_at;
using test::input_at;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vortane-kept-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Every frame libsndfile decodes, whatever the header says.
std::vector<int16_t> decode(const fs::path& file, int* channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << file << ": " << sf_strerror(nullptr);
    if (f == nullptr) return {};
    *channels = info.channels;
    std::vector<int16_t> out, chunk(4096 * static_cast<size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_short(f, chunk.data(), 4096)) > 0;) {
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    sf_close(f);
    return out;
}

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The frames the header itself claims: WAV's data size over its block
// alignment (with the RIFF size checked against the file), FLAC's STREAMINFO count.
int64_t header_frames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() >= 44 && std::memcmp(b.data(), "RIFF", 4) == 0) {
        EXPECT_EQ(le32(&b[4]) + 8u, b.size()) << "RIFF size";
        size_t at = 12;
        uint32_t align = 0;
        while (at + 8 <= b.size()) {
            const uint32_t len = le32(&b[at + 4]);
            if (std::memcmp(&b[at], "fmt ", 4) == 0) align = b[at + 20] | b[at + 21] << 8;
            if (std::memcmp(&b[at], "data", 4) == 0) return align ? len / align : -1;
            at += 8 + len + (len & 1);
        }
        return -1;
    }
    if (b.size() >= 42 && std::memcmp(b.data(), "fLaC", 4) == 0) {
        return static_cast<int64_t>(b[21] & 0x0F) << 32 | static_cast<int64_t>(le32(std::vector<unsigned char>{
                                                              b[25], b[24], b[23], b[22]}.data()));
    }
    return -1;
}

// The file is valid, says its own length, and holds the pattern from frame 0.
int64_t expect_kept_pattern(const fs::path& file) {
    int channels = 0;
    const std::vector<int16_t> s = decode(file, &channels);
    EXPECT_EQ(channels, 2);
    const int64_t frames = static_cast<int64_t>(s.size()) / 2;
    EXPECT_EQ(header_frames(file), frames) << file;
    for (int64_t n = 0; n < frames; ++n) {
        if (s[2 * n] != heard_at(n) || s[2 * n + 1] != input_at(n)) {
            ADD_FAILURE() << file << ": frame " << n << " of " << frames << " is not the one recorded";
            break;
        }
    }
    return frames;
}

// Feeds the pattern the way the audio thread does, a few blocks at a time,
// until the recorder ends by itself or `blocks` are in.
int64_t feed_until_it_ends(Recorder& recorder, int blocks) {
    test::PatternBlock block;
    int64_t offered = 0;
    for (int b = 0; b < blocks && !recorder.ended_by_itself(); ++b) {
        block.fill(offered);
        recorder.offer(block.heard.data(), block.input.data(), kRightChannel, kBlockLength);
        offered += kBlockLength;
        if (b % 8 == 7) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!recorder.ended_by_itself() && recorder.frames_written() + recorder.frames_lost() < offered &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!recorder.ended_by_itself() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return offered;
}

// A small disk: a tmpfs of its own where the tests may mount one, else the
// same wall met through the file-size limit (with SIGXFSZ ignored, writes
// past it fail with EFBIG).
class SmallDisk {
public:
    SmallDisk(const fs::path& where, bool tmpfs) : where_(where) {
        fs::create_directories(where);
        if (tmpfs) {
            mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k") == 0;
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_xfsz_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_limit_;
        small.rlim_cur = 200000;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &old_limit_);
            std::signal(SIGXFSZ, old_xfsz_);
        }
    }
    bool ready() const { return mounted_ || limited_; }

private:
    fs::path where_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit old_limit_{};
    void (*old_xfsz_)(int) = SIG_DFL;
};

TEST(RecordingKept, AFullDiskStopsTheRecordingAtOnceAndKeepsAValidFile) {
    const struct {
        bool tmpfs;
        RecordFormat format;
        const char* name;
        const char* reason;
    } cases[] = {
        {true, RecordFormat::wav, "full.wav", "No space left on device"},
        {true, RecordFormat::flac, "full.flac", "No space left on device"},
        {false, RecordFormat::wav, "limit.wav", "File too large"},
        {false, RecordFormat::flac, "limit.flac", "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path disk = dir.path / "disk";
        std::vector<std::string> notes;
        int64_t kept = 0;
        {
            SmallDisk small(disk, c.tmpfs);
            if (!small.ready()) {
                std::cout << "no small disk here for " << c.name << " (tmpfs needs the right to mount)\n";
                continue;
            }
            Recorder recorder;
            recorder.start((disk / c.name).string(), c.format, true, 48000);
            const int64_t offered = feed_until_it_ends(recorder, 2000);
            ASSERT_TRUE(recorder.ended_by_itself()) << "offered " << offered;
            EXPECT_FALSE(recorder.recording());
            EXPECT_NE(recorder.failure().find(c.reason), std::string::npos) << recorder.failure();
            // Blocks after the failure are neither written nor counted as lost.
            test::PatternBlock block;
            recorder.offer(block.heard.data(), block.input.data(), kRightChannel, kBlockLength);
            EXPECT_EQ(recorder.frames_lost(), 0);

            const std::string saved = recorder.stop();
            EXPECT_EQ(fs::path(saved), disk / c.name);
            EXPECT_EQ(names_in(disk), std::set<std::string>{c.name});
            kept = expect_kept_pattern(saved);
            EXPECT_EQ(recorder.frames_written(), kept);
            EXPECT_LT(kept, offered);
            notes = recorder.take_notes();
        }
        EXPECT_GT(kept, 10 * kBlockLength);
        EXPECT_TRUE(notes.empty());
    }
}

// The recording child: started with its output read through a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child start_child(const fs::path& file, const char* format) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::execl(VORTANE_RECORDER_CHILD, VORTANE_RECORDER_CHILD, file.c_str(), format, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

bool says_recording(const Child& child) {
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    char text[32] = {};
    return ::read(child.out, text, sizeof text - 1) > 0 && std::strncmp(text, "recording", 9) == 0;
}

int end_child(Child& child, int sig) {
    ::kill(child.pid, sig);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.out);
    return status;
}

TEST(RecordingKept, SignalsThatAskTheProgramToEndFinishTheFileUnderItsName) {
    const struct {
        int sig;
        const char* format;
        const char* name;
    } cases[] = {
        {SIGTERM, "flac", "take.flac"},
        {SIGTERM, "wav", "take.wav"},
        {SIGHUP, "flac", "hup.flac"},
        {SIGINT, "wav", "int.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Child child = start_child(dir.path / c.name, c.format);
        ASSERT_TRUE(says_recording(child));
        const int status = end_child(child, c.sig);
        // The program still ends as the signal ends it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(names_in(dir.path), std::set<std::string>{c.name});
        EXPECT_GE(expect_kept_pattern(dir.path / c.name), 20 * kBlockLength);
    }
}

// Makes a partial file look abandoned long enough ago for the next start.
void age(const fs::path& file) {
    const timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

TEST(RecordingKept, TheNextStartNamesAndMendsARecordingKilledMidway) {
    for (const char* format : {"flac", "wav"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string name = std::string("take.") + format;
        Child child = start_child(dir.path / name, format);
        ASSERT_TRUE(says_recording(child));
        const int status = end_child(child, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::set<std::string> left = names_in(dir.path);
        ASSERT_EQ(left.size(), 1u);
        const std::string partial = *left.begin();
        EXPECT_EQ(partial.rfind("." + name + ".recording-", 0), 0u) << partial;
        age(dir.path / partial);

        Recorder recorder;
        recorder.start((dir.path / ("next." + std::string(format))).string(),
                       std::string(format) == "wav" ? RecordFormat::wav : RecordFormat::flac, true, 48000);
        const std::vector<std::string> notes = recorder.take_notes();
        recorder.stop();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("kept as " + name), std::string::npos) << notes[0];
        EXPECT_EQ(names_in(dir.path), (std::set<std::string>{name, "next." + std::string(format)}));
        // libFLAC holds back up to one frame of 4096 samples until it is full.
        EXPECT_GE(expect_kept_pattern(dir.path / name), 20 * kBlockLength - 4096);
    }
}

void write_pattern(const fs::path& file, int format, int64_t frames) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> s(2 * static_cast<size_t>(frames));
    for (int64_t n = 0; n < frames; ++n) {
        s[2 * n] = heard_at(n);
        s[2 * n + 1] = input_at(n);
    }
    sf_writef_short(f, s.data(), frames);
    sf_close(f);
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Partial files as killed programs leave them, and ones that are not for the
// next start to take: each kind is handled on its own.
TEST(RecordingKept, LeftoverPartialFilesAreMendedKeptOrLeftAlone) {
    TempDir dir;
    const fs::path& d = dir.path;
    // A WAV whose writer never came back to its sizes, with a broken last frame;
    // its name is taken meanwhile, so it gets the next free one.
    write_pattern(d / ".a.wav.recording-AAAAAA", SF_FORMAT_WAV, 1000);
    {
        std::fstream f(d / ".a.wav.recording-AAAAAA", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.write("\0\0\0\0", 4);
        f.seekp(40);
        f.write("\0\0\0\0", 4);
        f.seekp(0, std::ios::end);
        f.write("xyz", 3);
    }
    write_bytes(d / "a.wav", "keep");
    // A FLAC cut in the middle of a frame.
    write_pattern(d / ".g.flac.recording-GGGGGG", SF_FORMAT_FLAC, 50000);
    fs::resize_file(d / ".g.flac.recording-GGGGGG", fs::file_size(d / ".g.flac.recording-GGGGGG") * 6 / 10);
    // A FLAC without a stream header: kept as it is, visibly.
    write_bytes(d / ".b.flac.recording-BBBBBB", "fLaC" + std::string(100, 'j'));
    // Killed before its first byte: nothing to keep.
    write_bytes(d / ".c.flac.recording-CCCCCC", "");
    // Still being written by a running recorder (it holds the lock).
    write_pattern(d / ".d.wav.recording-DDDDDD", SF_FORMAT_WAV, 10);
    const int locked = ::open((d / ".d.wav.recording-DDDDDD").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    // Just made: perhaps a recorder that has not taken its lock yet.
    write_pattern(d / ".e.wav.recording-EEEEEE", SF_FORMAT_WAV, 10);
    // The file tool's partial output: not a recording.
    write_pattern(d / ".f.wav.partial-FFFFFF", SF_FORMAT_WAV, 10);
    for (const char* old : {".a.wav.recording-AAAAAA", ".g.flac.recording-GGGGGG", ".b.flac.recording-BBBBBB",
                            ".c.flac.recording-CCCCCC", ".d.wav.recording-DDDDDD", ".f.wav.partial-FFFFFF"}) {
        age(d / old);
    }

    Recorder recorder;
    recorder.start((d / "next.wav").string(), RecordFormat::wav, false, 48000);
    std::vector<std::string> notes = recorder.take_notes();
    recorder.stop();
    ::close(locked);

    EXPECT_EQ(names_in(d), (std::set<std::string>{"a.wav", "a-2.wav", "g.flac", "b-damaged.flac", "next.wav",
                                                  ".d.wav.recording-DDDDDD", ".e.wav.recording-EEEEEE",
                                                  ".f.wav.partial-FFFFFF"}));
    EXPECT_EQ(fs::file_size(d / "a.wav"), 4u);
    EXPECT_EQ(expect_kept_pattern(d / "a-2.wav"), 1000);
    const int64_t g = expect_kept_pattern(d / "g.flac");
    EXPECT_GT(g, 4096);
    EXPECT_LT(g, 50000);
    std::sort(notes.begin(), notes.end());
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("could not be mended"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("b-damaged.flac"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("kept as a-2.wav (0:00)"), std::string::npos) << notes[1];
    EXPECT_NE(notes[2].find("kept as g.flac (0:"), std::string::npos) << notes[2];
    EXPECT_TRUE(recorder.take_notes().empty());
}

}  // namespace
}  // namespace vortane
