// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JACK MIDI client for tests and measurements that plays a controller: a
// MIDI output port <client>:out whose process callback writes the messages
// queued by send() at the start of its next cycle. Messages cross to the
// callback through a JACK ring buffer (lock-free); the callback notes the
// steady-clock time at which it wrote each one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <jack/jack.h>
#include <jack/ringbuffer.h>

namespace vortane::test {

class JackMidiSender {
public:
    // Opens and activates the client on the process's default server;
    // throws std::runtime_error when it cannot.
    explicit JackMidiSender(const std::string& client_name = "vortane_controller");
    ~JackMidiSender();
    JackMidiSender(const JackMidiSender&) = delete;
    JackMidiSender& operator=(const JackMidiSender&) = delete;

    std::string port_name() const;  // "<client>:out"
    // Connects the output to another client's MIDI input port; false when refused.
    bool connect_to(const std::string& input_port);

    // Waits until the output is connected and the graph has run two cycles
    // since (a new connection carries messages only from the cycle after it
    // takes effect); false after timeout.
    bool wait_connected(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    // Queues one three-byte message (status, data1, data2).
    void send(uint8_t status, uint8_t data1, uint8_t data2);
    // Messages written so far, and when the last was written (steady clock, ns).
    uint64_t written() const { return written_.load(std::memory_order_acquire); }
    int64_t last_written_ns() const { return last_written_ns_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    std::atomic<uint64_t> written_{0};
    std::atomic<int64_t> last_written_ns_{0};
    std::atomic<bool> server_gone_{false};
    std::atomic<uint64_t> cycles_{0};  // then the client is let go, not closed
};

}  // namespace vortane::test
