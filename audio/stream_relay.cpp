// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream_relay.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

// Runs the window's side of a JACK stream: start() maps the shared memory, starts the answering
// thread, spawns the host process on that memory and waits until its phase leaves kRelayOpening.
// From then on serve() passes each posted buffer to the block callback and hands the result back
// through done. stop() asks the host to quit and kill() does not ask; both reap it through
// end_host() before release() joins the thread and unmaps the memory. pid_ is positive only while
// a child is still to be reaped, and channel_ is null when nothing is mapped.
extern char** environ;

namespace vortane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kMillisecond = 1000000;
constexpr int kOpenTimeoutMs = 20000;  // the host starts the library (all host APIs) and the stream
constexpr int kStopTimeoutMs = 5000;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A name of 255 characters still fits with its terminator; a longer one is refused rather than
// cut, because the host looks the device up by its exact name.
bool copy_name(char (&to)[256], const std::string& from) {
    if (from.size() >= sizeof to) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// The child has ended (and is reaped) or, with ECHILD, was reaped elsewhere.
// status is its wait status, or -1 when not known.
bool child_ended(pid_t pid, int& status) {
    pid_t r;
    do {
        // WNOHANG gives 0 while the child runs, which counts as not ended. A successful call reaps
        // the child, so its pid must not be used afterwards.
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno == ECHILD) status = -1;
    return r == pid || (r < 0 && errno == ECHILD);
}

bool host_ended(pid_t pid) {
    int status = -1;
    return child_ended(pid, status);
}

// Waits up to wait_ms for the child to end, then kills and reaps it. Returns
// its wait status when it ended by itself, -1 otherwise.
int wait_or_kill(pid_t pid, int wait_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    int status = -1;
    while (!child_ended(pid, status)) {
        // The child is checked before the deadline, so a wait of 0 still collects one that has
        // already ended and kills only one still running.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

}  // namespace

std::string default_stream_host() {
    char self[4096];
    // readlink() writes no terminator, so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        const std::string beside = directory_of(self) + "/../libexec/vortane/vortane-stream-host";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return VORTANE_STREAM_HOST_INSTALLED;
}

// False also covers a check that could not be spawned, ended abnormally or outlasted
// kStopTimeoutMs; only exit code 0 means the client was found.
bool jack_client_present(const std::string& host, const std::string& client) {
    char* argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>("--has-jack-client"),
                    const_cast<char*>(client.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    const int status = wait_or_kill(pid, kStopTimeoutMs);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StreamRelay::start(const std::string& host, const std::string& input, const std::string& output,
                        unsigned long frames, RelayBlock block, int& error, std::string& message) {
    // Ends any earlier stream first, since channel_, thread_ and pid_ hold just one.
    stop();
    error = 0;
    if (frames == 0 || frames > kRelayMaxFrames) {
        message = "The JACK stream cannot use " + std::to_string(frames) + " frames per buffer.\n";
        return false;
    }

    int fd = memfd_create("vortane-relay", MFD_CLOEXEC);
    if (fd >= 0 && fd == kRelayDescriptor) {
        // dup2 onto itself would keep close-on-exec: move it out of the way.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kRelayDescriptor + 1);
        close(fd);
        fd = moved;
    }
    void* memory = MAP_FAILED;
    // The size must be exactly that of RelayChannel: the host compares it and exits when it
    // differs.
    if (fd >= 0 && ftruncate(fd, sizeof(RelayChannel)) == 0)
        memory = mmap(nullptr, sizeof(RelayChannel), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        message = std::string("The JACK stream could not be prepared: ") + std::strerror(errno) + ".\n";
        if (fd >= 0) close(fd);
        return false;
    }
    // Everything starts at zero, so phase is kRelayOpening and posted equals done, meaning no
    // buffer is in flight.
    channel_ = new (memory) RelayChannel();
    channel_->magic = kRelayMagic;
    channel_->window_pid = getpid();
    channel_->frames_per_buffer = static_cast<uint32_t>(frames);
    if (!copy_name(channel_->input_device, input) || !copy_name(channel_->output_device, output)) {
        message = "The JACK device name is too long.\n";
        close(fd);
        release();
        return false;
    }

    // The thread answers from the first buffer on, so it runs before the host.
    block_ = block;
    serving_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { serve(); });

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order: the memory is copied to descriptor 3, without close-on-exec,
    // before everything from 4 up is closed.
    posix_spawn_file_actions_adddup2(&actions, fd, kRelayDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, kRelayDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // The host starts with no signal blocked, whatever mask the calling thread has.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(host.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, host.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fd);  // the mapping stays
    if (spawned != 0) {
        message = "The JACK stream host could not be started: " + host + ": " + std::strerror(spawned) + "\n";
        release();
        return false;
    }
    pid_ = pid;

    const auto deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
    while (channel_->phase.load(std::memory_order_acquire) == kRelayOpening) {
        // A host that exits without setting phase wakes nobody, so the wait below is cut into 50
        // ms slices and the process is checked between them.
        if (host_ended(pid_)) {
            pid_ = -1;
            message = "The JACK stream host ended before its stream started.\n";
            release();
            return false;
        }
        if (Clock::now() >= deadline) {
            message = "The JACK stream did not start within " + std::to_string(kOpenTimeoutMs / 1000) + " s.\n";
            kill();
            return false;
        }
        relay_wait(channel_->phase, kRelayOpening, 50 * kMillisecond);
    }
    if (channel_->phase.load(std::memory_order_acquire) != kRelayRunning) {
        error = channel_->error;
        channel_->message[sizeof channel_->message - 1] = '\0';
        message = channel_->message;
        // The host's text is copied out above because release() unmaps it.
        end_host(kStopTimeoutMs);  // it closes the library and ends by itself
        release();
        return false;
    }
    return true;
}

void StreamRelay::serve() {
    // Keep pace with the host's audio thread where the system allows it;
    // without the right to, this stays an ordinary thread.
    sched_param priority{};
    priority.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

    RelayChannel& ch = *channel_;
    uint32_t seen = ch.done.load(std::memory_order_acquire);
    uint64_t late_seen = 0;
    while (serving_.load(std::memory_order_acquire)) {
        const uint32_t posted = ch.posted.load(std::memory_order_acquire);
        if (posted == seen) {
            // If posted changed since it was read, this returns at once.
            relay_wait(ch.posted, seen, 20 * kMillisecond);  // also looks at serving_
            continue;
        }
        // late is a running total, and the callback gets only the increase. If buffer 5 misses its
        // time and the host then skips a turn because done is still 4, the total rises by 2 and
        // the next buffer reports 2.
        const uint64_t late = ch.late.load(std::memory_order_relaxed);
        const unsigned long frames = ch.frames <= kRelayMaxFrames ? ch.frames : kRelayMaxFrames;
        block_.run(ch.input, ch.output, frames, ch.flags, late - late_seen, block_.context);
        late_seen = late;
        seen = posted;
        // Release order makes the output visible before done. Until done matches posted, the host
        // posts nothing new, so input and output are not overwritten during the callback.
        ch.done.store(posted, std::memory_order_release);
        relay_wake(ch.done);
    }
}

bool StreamRelay::alive(std::string& reason) {
    if (pid_ <= 0) return false;
    const uint32_t phase = channel_->phase.load(std::memory_order_acquire);
    // pid_ is kept here, so a later stop() still reaps the host.
    if (phase == kRelayDied) {
        channel_->message[sizeof channel_->message - 1] = '\0';
        reason = channel_->message;
        return false;
    }
    if (host_ended(pid_)) {
        pid_ = -1;
        reason = "the JACK stream host ended";
        return false;
    }
    return true;
}

double StreamRelay::latency() const {
    // The host writes both latencies before it sets kRelayRunning, so they are read only in that
    // phase.
    if (channel_ == nullptr || channel_->phase.load(std::memory_order_acquire) != kRelayRunning) return 0.0;
    return channel_->input_latency + channel_->output_latency;
}

void StreamRelay::end_host(int wait_ms) {
    if (pid_ <= 0) return;
    wait_or_kill(pid_, wait_ms);
    pid_ = -1;
}

void StreamRelay::stop() {
    if (channel_ == nullptr) return;
    if (pid_ > 0) {
        channel_->quit.store(1, std::memory_order_release);
        // The wake cuts short the host's sleep on quit; if it has not ended after kStopTimeoutMs,
        // it is killed.
        relay_wake(channel_->quit);
        end_host(kStopTimeoutMs);
    }
    release();
}

void StreamRelay::kill() {
    if (channel_ == nullptr) return;
    end_host(0);
    release();
}

void StreamRelay::release() {
    if (thread_.joinable()) {
        // The thread reads the mapping, so it must be joined before munmap. If the wake comes just
        // before it sleeps, its 20 ms limit still brings it back to check serving_.
        serving_.store(false, std::memory_order_release);
        relay_wake(channel_->posted);
        thread_.join();
    }
    if (channel_ != nullptr) {
        channel_->~RelayChannel();
        munmap(channel_, sizeof(RelayChannel));
        channel_ = nullptr;
    }
}

}  // namespace vortane
