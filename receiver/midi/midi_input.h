// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI input through RtMidi: the ALSA sequencer where the system has one,
// else JACK MIDI (RtMidi would give up on a missing sequencer before trying
// JACK, so the choice is made here). The library's callback, which for JACK
// runs on JACK's process thread, only stamps each message and pushes it to a
// lock-free queue; the owner drains the queue on its own thread.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "receiver/midi/midi_event_queue.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <atomic>

namespace vortane {

enum class MidiSystem { alsa_sequencer, jack };

// The sequencer where /dev/snd/seq exists, else JACK.
MidiSystem default_midi_system();
const char* midi_system_name(MidiSystem system);

class MidiInput {
public:
    // The name of Vortane's own port, for choosing it instead of a source.
    static constexpr const char* kOwnPort = "own";

    explicit MidiInput(MidiSystem system = default_midi_system());
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The controllers' ports that can be opened, as the system names them
    // (for JACK "client:port"); empty, with problem() set, when the system
    // cannot be reached.
    std::vector<std::string> sources();

    // Opens Vortane's input port and connects it to the first source whose
    // name contains part (in any letter case); kOwnPort opens the port alone,
    // for connecting by hand. False, with problem() saying why, when there is
    // no such source or the system refuses.
    bool open(const std::string& part);
    void close();
    bool is_open() const { return open_; }
    // The source connected ("" for the own port alone).
    const std::string& source() const { return source_; }
    // Vortane's port as other clients see it ("vortane-midi:control" on JACK).
    std::string port_name() const;
    const std::string& problem() const { return problem_; }

    // True once the JACK server went away under an open port (RtMidi is not
    // told): close() then lets the old client go without touching it.
    bool server_gone() const { return server_gone_.load(std::memory_order_acquire); }

    // The events received, in order; drained by one thread.
    MidiEventQueue& events() { return queue_; }

private:
    static void on_message(double stamp, std::vector<unsigned char>* message, void* self);
    static void on_shutdown(void* self);
    void forget_client();
    void drop_client();
    static void on_error(RtMidiError::Type type, const std::string& text, void* self);
    bool connect();

    MidiSystem system_;
    std::unique_ptr<RtMidiIn> in_;
    MidiEventQueue queue_;
    bool open_ = false;
    std::string source_;
    std::string problem_;
    std::string warning_;
    jack_client_t* watch_ = nullptr;  // told when the JACK server goes
    std::atomic<bool> server_gone_{false};
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace vortane
