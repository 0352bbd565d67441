// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/midi/midi_input.h"

#include <RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace vortane {

namespace {

constexpr const char* kClientName = "vortane-midi";
constexpr const char* kPortName = "control";

bool contains_text(const std::string& name, const std::string& part) {
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string n(name.size(), ' '), p(part.size(), ' ');
    std::transform(name.begin(), name.end(), n.begin(), lower);
    std::transform(part.begin(), part.end(), p.begin(), lower);
    return n.find(p) != std::string::npos;
}

}  // namespace

MidiSystem default_midi_system() {
    return access("/dev/snd/seq", R_OK | W_OK) == 0 ? MidiSystem::alsa_sequencer : MidiSystem::jack;
}

const char* midi_system_name(MidiSystem system) {
    return system == MidiSystem::jack ? "JACK MIDI" : "ALSA sequencer";
}

MidiInput::MidiInput(MidiSystem system) : system_(system) {}

MidiInput::~MidiInput() {
    close();
    drop_client();
}

void MidiInput::drop_client() {
    in_.reset();
    if (watch_ != nullptr) jack_client_close(watch_);
    watch_ = nullptr;
}

bool MidiInput::connect() {
    if (server_gone()) forget_client();
    if (in_) return true;
    try {
        auto in = std::make_unique<RtMidiIn>(system_ == MidiSystem::jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA,
                                             kClientName, 100);
        // The library reports a client it could not make (no JACK server)
        // only as a warning, on stderr from the constructor; from here on
        // warnings come here, and only this thread's are kept.
        in->setErrorCallback(&MidiInput::on_error, this);
        // Each call makes the client again while it is missing, now reporting
        // here. A busy server can miss a client's first knock: three tries.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            warning_.clear();
            in->getPortCount();
            if (warning_.empty()) break;
        }
        if (!warning_.empty()) {
            problem_ = std::string(midi_system_name(system_)) + ": " + warning_;
            return false;
        }
        if (system_ == MidiSystem::jack) {
            // RtMidi's client has no shutdown callback of its own; a second,
            // portless client hears when the server goes.
            server_gone_.store(false);
            watch_ = jack_client_open("vortane-midi-watch", JackNoStartServer, nullptr);
            if (watch_ != nullptr) {
                jack_on_shutdown(watch_, &MidiInput::on_shutdown, this);
                jack_activate(watch_);
            }
        }
        in->ignoreTypes(true, true, true);
        in->setCallback(&MidiInput::on_message, this);
        in_ = std::move(in);
        return true;
    } catch (const RtMidiError& e) {
        problem_ = std::string(midi_system_name(system_)) + ": " + e.getMessage();
        return false;
    }
}

std::vector<std::string> MidiInput::sources() {
    std::vector<std::string> names;
    if (!connect()) return names;
    const unsigned count = in_->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = in_->getPortName(i);
        // Our own port is listed among the sources on JACK; it is no controller.
        if (name.rfind(std::string(kClientName) + ":", 0) == 0) continue;
        names.push_back(std::move(name));
    }
    return names;
}

bool MidiInput::open(const std::string& part) {
    close();
    problem_.clear();
    if (!connect()) return false;
    try {
        if (part == kOwnPort) {
            in_->openVirtualPort(kPortName);
        } else {
            const unsigned count = in_->getPortCount();
            unsigned found = count;
            for (unsigned i = 0; i < count && found == count; ++i) {
                const std::string name = in_->getPortName(i);
                if (name.rfind(std::string(kClientName) + ":", 0) != 0 && contains_text(name, part)) found = i;
            }
            if (found == count) {
                problem_ = count == 0 && system_ == MidiSystem::jack
                               ? "no JACK MIDI source (is the JACK server running?)"
                               : "no MIDI source contains '" + part + "'";
                return false;
            }
            source_ = in_->getPortName(found);
            in_->openPort(found, kPortName);
        }
    } catch (const RtMidiError& e) {
        problem_ = std::string(midi_system_name(system_)) + ": " + e.getMessage();
        source_.clear();
        drop_client();  // a client that failed (a server gone) is made again next time
        return false;
    }
    if (part != kOwnPort && !in_->isPortOpen()) {
        problem_ = std::string(midi_system_name(system_)) + ": the port did not open (is the server running?)";
        source_.clear();
        drop_client();
        return false;
    }
    open_ = true;
    return true;
}

void MidiInput::on_shutdown(void* self) { static_cast<MidiInput*>(self)->server_gone_.store(true); }

void MidiInput::forget_client() {
    // Closing a client of a server that has gone (and perhaps come back under
    // the same name) makes libjack touch memory that is no longer the old
    // server's: the old clients are let go, not closed.
    (void)in_.release();
    watch_ = nullptr;
    server_gone_.store(false);
}

void MidiInput::close() {
    if (server_gone()) forget_client();
    if (in_ && open_) in_->closePort();
    open_ = false;
    source_.clear();
}

std::string MidiInput::port_name() const { return std::string(kClientName) + ":" + kPortName; }

void MidiInput::on_error(RtMidiError::Type, const std::string& text, void* self) {
    auto* input = static_cast<MidiInput*>(self);
    if (std::this_thread::get_id() == input->owner_) input->warning_ = text;
}

void MidiInput::on_message(double, std::vector<unsigned char>* message, void* self) {
    // The library's thread (JACK's process thread): read, stamp, push; no
    // allocation, lock or wait.
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (const auto event = read_midi_message(message->data(), message->size(), now)) {
        static_cast<MidiInput*>(self)->queue_.push(*event);
    }
}

}  // namespace vortane
