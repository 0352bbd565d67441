// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/jack_midi_sender.h"

#include <jack/midiport.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vortane::test {

namespace {
// Messages lie in the ring with no length or separator, so both sides must move exactly three
// bytes at a time to stay in step.
constexpr size_t kMessage = 3;
}

JackMidiSender::JackMidiSender(const std::string& client_name) {
    jack_status_t status{};
    // With JackNoStartServer the open fails when no server is running, instead of launching one.
    client_ = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) throw std::runtime_error("JackMidiSender: no JACK server to connect to");
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ring_ = jack_ringbuffer_create(4096);
    jack_on_shutdown(client_, &JackMidiSender::shutdown, this);
    // Activation is the last test in the chain: process() may run from then on and uses both the
    // port and the ring.
    if (port_ == nullptr || ring_ == nullptr || jack_set_process_callback(client_, &JackMidiSender::process, this) != 0 ||
        jack_activate(client_) != 0) {
        // The destructor does not run when a constructor throws, so the ring and the client are
        // released here.
        if (ring_ != nullptr) jack_ringbuffer_free(ring_);
        jack_client_close(client_);
        throw std::runtime_error("JackMidiSender: cannot set up the MIDI port");
    }
}

JackMidiSender::~JackMidiSender() {
    // A client whose server has gone (and perhaps started again under the
    // same name) is not closed: libjack would touch the new server's memory.
    if (server_gone_.load()) return;
    // Stops process() before the ring it reads is freed.
    jack_deactivate(client_);
    jack_client_close(client_);
    jack_ringbuffer_free(ring_);
}

void JackMidiSender::shutdown(void* self) { static_cast<JackMidiSender*>(self)->server_gone_.store(true); }

std::string JackMidiSender::port_name() const { return jack_port_name(port_); }

bool JackMidiSender::connect_to(const std::string& input_port) {
    return jack_connect(client_, jack_port_name(port_), input_port.c_str()) == 0;
}

bool JackMidiSender::wait_connected(std::chrono::milliseconds timeout) const {
    // One deadline covers both waits below, so the timeout is the total and not a limit for each.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (jack_port_connected(port_) == 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The count is taken only after the connection is seen: if it reads 100 here, the wait ends
    // once it reaches 102.
    const uint64_t from = cycles_.load();
    while (cycles_.load() < from + 2) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void JackMidiSender::send(uint8_t status, uint8_t data1, uint8_t data2) {
    const char message[kMessage] = {static_cast<char>(status), static_cast<char>(data1), static_cast<char>(data2)};
    // Checking first keeps a partial message out of the ring. A 4096-byte JACK ring holds 4095
    // bytes, so 1365 messages fit. The ring allows one writer, so send() must not be called from
    // two threads at once.
    if (jack_ringbuffer_write_space(ring_) < kMessage) throw std::runtime_error("JackMidiSender: queue full");
    jack_ringbuffer_write(ring_, message, kMessage);
}

int JackMidiSender::process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<JackMidiSender*>(self);
    s->cycles_.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(s->port_, frames);
    // A MIDI output buffer must be cleared in each cycle before events are written, even when
    // there is nothing to send.
    jack_midi_clear_buffer(buffer);
    char message[kMessage];
    uint64_t written = 0;
    while (jack_ringbuffer_read_space(s->ring_) >= kMessage) {
        jack_ringbuffer_read(s->ring_, message, kMessage);
        // Offset 0 puts each event on the first frame of the cycle; events with equal times keep
        // the order in which they were queued.
        if (jack_midi_event_write(buffer, 0, reinterpret_cast<jack_midi_data_t*>(message), kMessage) != 0) break;
        ++written;
    }
    if (written > 0) {
        // The time is stored before the count is raised, so a reader that sees the new written()
        // and then asks for last_written_ns() gets the time of that batch or a later one. Messages
        // written in one cycle share one time.
        s->last_written_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count(),
                                  std::memory_order_release);
        s->written_.fetch_add(written, std::memory_order_acq_rel);
    }
    return 0;
}

}  // namespace vortane::test
