// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link to the radio through hamlib. Every hamlib call runs on the link's
// own worker thread, which polls the dial frequency and mode (every 250 ms)
// and makes the retunes asked for; callers only post requests and read the
// last status, so a radio that hangs never holds them.
//
// Calls are bounded twice: hamlib's own timeout and retries are set short
// through its configuration, and a watchdog thread declares the radio "not
// answering" when a call runs past hang_limit anyway (and drops the retune
// waiting behind it, which would land late and wrong). A link that lost its
// radio reopens it by itself until it answers again. A worker stuck inside
// hamlib is left behind on disconnect: its state is its own (shared), so the
// caller goes on without it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "radio/radio_mode.h"
#include "radio/radio_target.h"

namespace vortane {

struct RadioTiming {
    std::chrono::milliseconds poll{250};         // between readings of the dial and mode
    std::chrono::milliseconds call_timeout{400};  // hamlib's wait for one answer
    std::chrono::milliseconds hang_limit{1200};  // a call running longer: not answering
    std::chrono::milliseconds reopen{500};       // between attempts to reach a lost radio
};

enum class RadioState {
    off,            // no radio asked for
    connecting,     // the first open is under way
    connected,      // answering: dial and mode are fresh
    not_answering,  // was reached or is being reached, and does not answer; retried
    failed,         // cannot work as asked (unknown model): not retried
};

struct RadioStatus {
    RadioState state = RadioState::off;
    std::string message;         // for the window: "Radio: not answering (…)"; "" when connected
    int64_t dial_hz = 0;         // the last dial frequency read
    RadioMode mode = RadioMode::none;
    uint64_t serial = 0;         // grows with every change of the above
    bool operator==(const RadioStatus&) const = default;
};

class RadioLink {
public:
    explicit RadioLink(RadioTiming timing = {});
    ~RadioLink();
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    // Starts reaching the radio (a target of kind none disconnects). Returns
    // at once; the status tells how it goes.
    void connect(const RadioTarget& target);
    void disconnect();
    const RadioTarget& target() const { return target_; }

    RadioStatus status() const;

    // Retunes the dial. Queued for the worker (a newer request replaces an
    // older one still waiting); false, and dropped, unless the radio answers.
    bool set_dial(int64_t hz);

    struct Session;

private:
    struct Watchdog;

    RadioTiming timing_;
    RadioTarget target_;
    std::shared_ptr<Session> session_;  // the radio asked for now, null when off
    // Workers of this and earlier sessions: joined once they have ended.
    std::vector<std::pair<std::shared_ptr<Session>, std::thread>> workers_;
    std::unique_ptr<Watchdog> watchdog_;
};

}  // namespace vortane
