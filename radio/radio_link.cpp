// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/radio_link.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include <hamlib/rig.h>

#include "radio/hamlib_setup.h"
#include "radio/port_problem.h"

namespace vortane {

using Clock = std::chrono::steady_clock;

namespace {

// Nanoseconds on the steady clock, so setting the system time cannot distort how long a call seems
// to have run. The worker's stamp and the watchdog's reading must both come from here to be
// comparable.
int64_t now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Single modes are compared exactly, while the AM and FM families are tested as bit masks, since
// hamlib gives each mode its own bit. No bit set, as in RIG_MODE_NONE, falls through to other.
RadioMode mode_of(rmode_t mode) {
    if (mode == RIG_MODE_CW) return RadioMode::cw;
    if (mode == RIG_MODE_CWR) return RadioMode::cw_r;
    if (mode == RIG_MODE_USB) return RadioMode::usb;
    if (mode == RIG_MODE_LSB) return RadioMode::lsb;
    if (mode == RIG_MODE_PKTUSB) return RadioMode::data_usb;
    if (mode == RIG_MODE_PKTLSB) return RadioMode::data_lsb;
    if (mode & (RIG_MODE_AM | RIG_MODE_AMS | RIG_MODE_SAM | RIG_MODE_AMN | RIG_MODE_PKTAM)) return RadioMode::am;
    if (mode & (RIG_MODE_FM | RIG_MODE_WFM | RIG_MODE_FMN | RIG_MODE_PKTFM | RIG_MODE_C4FM)) return RadioMode::fm;
    return RadioMode::other;
}

// A hamlib error in a few words.
std::string error_text(int code) {
    // Forces the code negative first, so a positive and a negative form of the same error reach
    // the same case.
    switch (-std::abs(code)) {
        case -RIG_ETIMEOUT: return "no answer in time";
        case -RIG_EIO: return "the connection failed";
        case -RIG_EPROTO: return "it answered something else than expected";
        case -RIG_ENIMPL:
        case -RIG_ENAVAIL: return "the radio cannot do that";
        case -RIG_EINVAL: return "a value out of the radio's range";
        case -RIG_EPOWER: return "the radio is switched off";
        default: return rigerror(code);
    }
}

}  // namespace

// What one connection's worker shares with the link and the watchdog. The mutex guards stop,
// finished, pending and status, and is not held during a hamlib call, so reading the status does
// not wait for the radio. Lock it for short steps only. Each connect to a radio makes a new
// Session, so a worker left over from an earlier one can only write to its own.
struct RadioLink::Session {
    Session(RadioTarget t, RadioTiming tm) : target(std::move(t)), timing(tm) {}

    const RadioTarget target;
    const RadioTiming timing;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool finished = false;
    std::optional<int64_t> pending;  // a retune waiting for the worker
    RadioStatus status;
    std::atomic<int64_t> call_since{0};  // when the hamlib call in flight started (ns), 0: none

    // Changes the status, counting real changes only. Under mutex.
    void publish(RadioState state, std::string message, std::optional<int64_t> dial = {},
                 std::optional<RadioMode> mode = {}) {
        // Builds the new status on a copy, so a dial or mode that is not passed keeps its last
        // reading while the radio is away.
        RadioStatus next = status;
        next.state = state;
        next.message = std::move(message);
        if (dial) next.dial_hz = *dial;
        if (mode) next.mode = *mode;
        if (state != RadioState::connected) pending.reset();  // a retune for a radio that hangs would land late
        // The copy still carries the old serial here, so the comparison sees only real
        // differences. Raising the serial before this test would make every poll count as a
        // change.
        if (next == status) return;
        next.serial = status.serial + 1;
        status = std::move(next);
    }
    void publish_locked(RadioState state, std::string message, std::optional<int64_t> dial = {},
                        std::optional<RadioMode> mode = {}) {
        std::lock_guard lock(mutex);
        publish(state, std::move(message), dial, mode);
    }

    bool stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Waits for `span`, a stop or (when `for_retune`) a retune request.
    void pause(std::chrono::milliseconds span, bool for_retune) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping too, so a stop or retune posted just before the
        // wait is not missed.
        wake.wait_for(lock, span, [&] { return stop || (for_retune && pending.has_value()); });
    }

    // A hamlib call, watched by the watchdog while it runs.
    template <class Call>
    int watched(Call call) {
        // Stamped before the lock is taken, so time spent waiting behind another session's call
        // counts towards the hang limit as well.
        call_since.store(now_ns(), std::memory_order_release);
        int result = 0;
        {
            std::lock_guard lock(hamlib_mutex());
            result = call();
        }
        // Back to 0 so that the watchdog does not take the pause between two calls for a call that
        // hangs.
        call_since.store(0, std::memory_order_release);
        return result;
    }

    void run();
    RIG* open_rig(std::string& why, bool& hopeless);
};

// Returns an opened rig that the caller must close and clean up, or null with the reason in why.
// hopeless tells run() whether trying again could help: a missing port may come back, an unknown
// model will not.
RIG* RadioLink::Session::open_rig(std::string& why, bool& hopeless) {
    hopeless = false;
    const bool net = target.kind == RadioTarget::rigctld;
    if (!net) {
        // Tried before hamlib opens the port, because the system's own error gives a clearer
        // reason than hamlib's code would.
        if (std::string problem = port_problem(target.port); !problem.empty()) {
            why = problem;
            return nullptr;
        }
    }
    RIG* rig = hamlib_init(net ? RIG_MODEL_NETRIGCTL : target.model);
    if (rig == nullptr) {
        why = "hamlib knows no radio model " + std::to_string(target.model) + " (see vortane --list-rigs)";
        hopeless = true;
        return nullptr;
    }
    const std::string ms = std::to_string(timing.call_timeout.count());
    set_rig_conf(rig, "rig_pathname", net ? target.address() : target.port);
    set_rig_conf(rig, "timeout", ms);
    // With retries left on, one reading could take several timeouts in a row and run past the hang
    // limit although each single wait is short.
    set_rig_conf(rig, "retry", "0");
    set_rig_conf(rig, "timeout_retry", "0");
    if (!net && target.speed > 0) set_rig_conf(rig, "serial_speed", std::to_string(target.speed));
    // Every reading must come from the radio, never from hamlib's cache.
    {
        std::lock_guard lock(hamlib_mutex());
        rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    }
    // Cleared so that an ECONNREFUSED read below comes from this open and not from an earlier
    // failure on the thread.
    errno = 0;
    const int opened = watched([&] { return rig_open(rig); });
    const int open_errno = errno;
    if (opened == RIG_OK) return rig;
    if (net) {
        why = open_errno == ECONNREFUSED
                  ? "nothing listens at " + target.address() + ": is rigctld running?"
                  : "rigctld at " + target.address() + ": " + error_text(opened);
    } else {
        why = target.describe() + ": " + error_text(opened);
    }
    // The rig was initialised but not opened, so it is freed without rig_close.
    hamlib_cleanup(rig);
    return nullptr;
}

void RadioLink::Session::run() {
    // A write to a connection the radio's side closed must fail with EPIPE,
    // not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to the calling thread only, so the program's other threads keep their own
    // handling of SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    RIG* rig = nullptr;
    bool answered_once = false;
    // Each pass opens the rig if there is none, makes a waiting retune, reads dial and mode,
    // publishes them and pauses. A failure in any of these calls leads back to the reopening step.
    // The stop flag is looked at between passes, so a stop takes effect once the calls of the
    // current pass have returned.
    while (!stopping()) {
        if (rig == nullptr) {
            std::string why;
            bool hopeless = false;
            rig = open_rig(why, hopeless);
            if (rig == nullptr) {
                if (hopeless) {
                    publish_locked(RadioState::failed, "Radio: " + why);
                    std::unique_lock lock(mutex);
                    // Nothing is left to try, but the thread stays until it is stopped, so the
                    // failed status remains readable and the session ends the same way as others.
                    wake.wait(lock, [&] { return stop; });
                    break;
                }
                publish_locked(RadioState::not_answering, "Radio: not answering (" + why + ")");
                pause(timing.reopen, false);
                continue;
            }
        }
        int result = RIG_OK;
        std::optional<int64_t> retune;
        {
            std::lock_guard lock(mutex);
            // Takes the request and leaves pending empty in one step under the lock. A request
            // posted while this one is being sent stays queued for the next pass.
            retune.swap(pending);
        }
        if (retune) {
            result = watched([&] { return rig_set_freq(rig, RIG_VFO_CURR, static_cast<freq_t>(*retune)); });
        }
        freq_t freq = 0;
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        // Read after the retune, so the status published in this same pass already shows the dial
        // the radio reports afterwards.
        if (result == RIG_OK) result = watched([&] { return rig_get_freq(rig, RIG_VFO_CURR, &freq); });
        if (result == RIG_OK) result = watched([&] { return rig_get_mode(rig, RIG_VFO_CURR, &mode, &width); });
        if (result != RIG_OK) {
            // Lost: close, and reopen until it answers again.
            std::string why = error_text(result);
            // A serial port can open with no radio behind it, so a timeout before the first good
            // reading points to the settings. Once the radio has answered, the settings were right
            // and the hint would mislead.
            if (!answered_once && target.kind == RadioTarget::direct && result == -RIG_ETIMEOUT) {
                why += ": wrong model, speed or port?";
            }
            publish_locked(RadioState::not_answering, "Radio: not answering (" + why + ")");
            watched([&] { return rig_close(rig); });
            hamlib_cleanup(rig);
            rig = nullptr;
            pause(timing.reopen, false);
            continue;
        }
        answered_once = true;
        publish_locked(RadioState::connected, "", static_cast<int64_t>(std::llround(freq)), mode_of(mode));
        // A retune request cuts this wait short; without one the next reading comes after the poll
        // interval, 250 ms by default.
        pause(timing.poll, true);
    }
    if (rig != nullptr) {
        watched([&] { return rig_close(rig); });
        hamlib_cleanup(rig);
    }
    std::lock_guard lock(mutex);
    finished = true;
}

// Declares a radio whose call runs past the limit not answering.
struct RadioLink::Watchdog {
    // Guards stop and session. The thread holds it while taking the session's mutex, so watch()
    // must not be called with a session's mutex held, or the two could deadlock.
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::shared_ptr<Session> session;
    std::thread thread;

    explicit Watchdog(std::chrono::milliseconds limit) {
        thread = std::thread([this, limit] {
            std::unique_lock lock(mutex);
            while (!stop) {
                // Looks about every 50 ms, so with the default limit of 1200 ms a hang is reported
                // at roughly 1250 ms at the latest.
                wake.wait_for(lock, std::chrono::milliseconds(50));
                if (session == nullptr) continue;
                const int64_t since = session->call_since.load(std::memory_order_acquire);
                if (since == 0 || now_ns() - since < std::chrono::nanoseconds(limit).count()) continue;
                std::lock_guard session_lock(session->mutex);
                // Only these two states are overwritten: a status of not answering or failed
                // already carries a more exact reason. If the slow call does succeed, the worker's
                // next publish sets connected again.
                if (session->status.state == RadioState::connected ||
                    session->status.state == RadioState::connecting) {
                    session->publish(RadioState::not_answering,
                                     "Radio: not answering (no answer for " + std::to_string(limit.count()) + " ms)");
                }
                session->pending.reset();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void watch(std::shared_ptr<Session> s) {
        std::lock_guard lock(mutex);
        session = std::move(s);
    }
};

RadioLink::RadioLink(RadioTiming timing)
    : timing_(timing), watchdog_(std::make_unique<Watchdog>(timing.hang_limit)) {}

RadioLink::~RadioLink() {
    disconnect();
    watchdog_.reset();
    // Workers end within one hamlib call; one stuck inside hamlib is left to it.
    const auto deadline = Clock::now() + timing_.hang_limit + timing_.call_timeout;
    for (auto& [session, thread] : workers_) {
        std::unique_lock lock(session->mutex);
        const bool ended = session->wake.wait_until(lock, deadline, [&] { return session->finished; });
        lock.unlock();
        // A detached worker still holds its session through its own shared_ptr, so the mutex and
        // status it uses outlive the link.
        if (ended) thread.join();
        else thread.detach();
    }
}

void RadioLink::connect(const RadioTarget& target) {
    disconnect();
    target_ = target;
    if (target.kind == RadioTarget::none) return;
    session_ = std::make_shared<Session>(target, timing_);
    // Written without the lock because the worker thread does not exist yet; from its start on,
    // the status needs the mutex.
    session_->status.state = RadioState::connecting;
    session_->status.message = "Radio: connecting to " + target.describe();
    session_->status.serial = 1;
    std::shared_ptr<Session> s = session_;
    workers_.emplace_back(s, std::thread([s] {
                              s->run();
                              s->wake.notify_all();
                          }));
    watchdog_->watch(session_);
}

// Asks the worker to stop but does not wait for it. session_ and workers_ have no lock of their
// own, so connect, disconnect, status and set_dial must not run at the same time on different
// threads.
void RadioLink::disconnect() {
    watchdog_->watch(nullptr);
    if (session_ != nullptr) {
        {
            std::lock_guard lock(session_->mutex);
            session_->stop = true;
        }
        session_->wake.notify_all();
        session_.reset();
    }
    target_ = {};
    // Join the workers that have ended; the others end on their own.
    for (auto it = workers_.begin(); it != workers_.end();) {
        bool ended = false;
        {
            std::lock_guard lock(it->first->mutex);
            // Checked before joining, since joining a worker still inside a hamlib call would
            // block the caller. After finished is set, only a last notify remains.
            ended = it->first->finished;
        }
        if (ended) {
            it->second.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

RadioStatus RadioLink::status() const {
    if (session_ == nullptr) return {};
    std::lock_guard lock(session_->mutex);
    return session_->status;
}

bool RadioLink::set_dial(int64_t hz) {
    if (session_ == nullptr) return false;
    {
        std::lock_guard lock(session_->mutex);
        if (session_->status.state != RadioState::connected) return false;
        // True means queued, not tuned: the request is still dropped if the radio stops answering
        // before the worker takes it.
        session_->pending = hz;
    }
    session_->wake.notify_all();
    return true;
}

}  // namespace vortane
