// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PulseAudio server (Debian's pulseaudio, not PipeWire's) for
// tests: no configuration files, a runtime folder of its own, a null sink
// "vortane_sink" as the default sink and the monitor of a second null sink
// as the default source. The process's XDG_RUNTIME_DIR points at it while
// the object lives. The server dies with the thread that started it.
#include <sys/types.h>

#include <string>

namespace vortane::test {

class PulseAudioServer {
public:
    // Starts it and waits until it answers; throws std::runtime_error, with
    // its output, if it does not.
    PulseAudioServer();
    ~PulseAudioServer();

    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    void kill();    // SIGKILL, as a crash would
    void pause();   // SIGSTOP: a hung server
    void resume();  // SIGCONT

    std::string log() const;

private:
    std::string dir_;
    std::string saved_runtime_dir_;
    bool had_runtime_dir_ = false;
    pid_t pid_ = -1;
};

}  // namespace vortane::test
