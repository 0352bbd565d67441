// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/partial_file_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace vortane {

namespace {

// What the handler removes. The handler may only call async-signal-safe
// functions, so the name lives in a fixed buffer; a folder descriptor instead
// of a full path keeps every path length possible.
char g_name[NAME_MAX + 1] = {};
int g_dir_fd = -1;
std::atomic<int> g_registered{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

// Room for the handler when a stack overflow raises SIGSEGV.
alignas(16) char g_alt_stack[64 * 1024];

extern "C" void remove_partial_and_die(int sig) {
    const int saved_errno = errno;
    if (g_registered.load(std::memory_order_relaxed) != 0) {
        std::atomic_signal_fence(std::memory_order_acquire);
        ::unlinkat(g_dir_fd, g_name, 0);
    }
    // Blocked while the handler runs: the default action ends the program as
    // soon as it returns, with the status the signal gives.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved_errno;
}

// Signals whose default action ends the process (SIGKILL and SIGSTOP cannot be caught).
bool ends_process(int sig) {
    switch (sig) {
        case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
        case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE: case SIGALRM: case SIGTERM:
#ifdef SIGSTKFLT
        case SIGSTKFLT:
#endif
        case SIGXCPU: case SIGXFSZ: case SIGVTALRM: case SIGPROF: case SIGIO:
#ifdef SIGPWR
        case SIGPWR:
#endif
        case SIGSYS:
            return true;
        default:
            return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

}  // namespace

bool is_random_part(const std::string& name, size_t from) {
    for (size_t i = from; i < name.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
    }
    return true;
}

void for_each_abandoned_file(int dir_fd, const std::function<bool(const std::string&)>& matches,
                             const std::function<void(int fd, const std::string& name)>& take) {
    const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return;
    DIR* dir = ::fdopendir(list_fd);
    if (dir == nullptr) {
        ::close(list_fd);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (matches(name)) candidates.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : candidates) {
        const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool old_and_ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                                  std::time(nullptr) - st.st_mtime >= kStalePartialSeconds;
        // A run that is still writing holds the lock; one killed has lost it. A
        // file system without locks gives an error here: then nothing is taken.
        if (old_and_ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) take(fd, name);
        ::close(fd);
    }
}

void remove_stale_partial_files(int dir_fd, const std::string& prefix, size_t random_length) {
    for_each_abandoned_file(
        dir_fd,
        [&](const std::string& name) {
            return name.size() == prefix.size() + random_length && name.compare(0, prefix.size(), prefix) == 0 &&
                   is_random_part(name, prefix.size());
        },
        [&](int, const std::string& name) { ::unlinkat(dir_fd, name.c_str(), 0); });
}

void remove_partial_output_on_signal() {
    stack_t alt{};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    ::sigaltstack(&alt, nullptr);

    struct sigaction action {};
    action.sa_handler = remove_partial_and_die;
    sigfillset(&action.sa_mask);  // one handler at a time
    action.sa_flags = SA_ONSTACK;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!ends_process(sig)) continue;
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

void register_partial_file(int dir_fd, const std::string& name) {
    if (name.empty() || name.size() > NAME_MAX || name.find('/') != std::string::npos) {
        throw std::length_error("temporary file name '" + name + "' is not a short file name");
    }
    forget_partial_file();
    std::memcpy(g_name, name.c_str(), name.size() + 1);
    g_dir_fd = dir_fd;
    // The name and folder are complete before the handler can see the flag.
    std::atomic_signal_fence(std::memory_order_release);
    g_registered.store(1, std::memory_order_relaxed);
}

void forget_partial_file() {
    g_registered.store(0, std::memory_order_relaxed);
    // The flag is down before the buffer may be written again.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace vortane
