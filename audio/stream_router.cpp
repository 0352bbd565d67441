// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream_router.h"

#include <sys/stat.h>

#include <cstdlib>

#include "audio/jack_stream.h"
#include "audio/pipewire_stream.h"
#include "audio/portaudio_stream.h"
#include "audio/pulse_stream.h"

namespace vortane {

namespace {

// The folder where the session's sound servers put their sockets.
std::string runtime_dir(const char* own_variable) {
    if (const char* dir = std::getenv(own_variable); dir != nullptr && *dir != '\0') return dir;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0') return dir;
    return {};
}

bool is_socket(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool pipewire_server_present() {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
    if (name.front() == '/') return is_socket(name);
    const std::string dir = runtime_dir("PIPEWIRE_RUNTIME_DIR");
    return !dir.empty() && is_socket(dir + "/" + name);
}

bool pulse_server_present() {
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return true;
    const std::string dir = runtime_dir("PULSE_RUNTIME_PATH");
    if (dir.empty()) return false;
    // PULSE_RUNTIME_PATH names the pulse folder itself; XDG_RUNTIME_DIR its parent.
    return is_socket(dir + "/native") || is_socket(dir + "/pulse/native");
}

ServerChoice server_for_rows(const std::string& input, const std::string& output, bool pipewire_running,
                             bool pulse_running) {
    const auto server_row = [](const std::string& name) {
        return name == "pipewire" || name == "pulse" || name == "default";
    };
    if (!server_row(input) || !server_row(output)) return ServerChoice::none;
    const bool asks_pipewire = input == "pipewire" || output == "pipewire";
    const bool asks_pulse = input == "pulse" || output == "pulse";
    if (asks_pipewire && asks_pulse) return ServerChoice::none;  // two servers: leave it to ALSA's rows
    if (asks_pipewire) return pipewire_running ? ServerChoice::pipewire : ServerChoice::none;
    if (asks_pulse) return pulse_running ? ServerChoice::pulse : ServerChoice::none;
    // Both "default": the session's own server, PipeWire first.
    if (pipewire_running) return ServerChoice::pipewire;
    if (pulse_running) return ServerChoice::pulse;
    return ServerChoice::none;
}

std::unique_ptr<DuplexStream> make_stream(const DeviceRow& input, const DeviceRow& output, DuplexRequest& request,
                                          std::string& message) {
    using System = DeviceRow::System;
    request.input = input.name;
    request.output = output.name;
    // JACK rows: the program's own JACK client.
    if (input.system == System::jack && output.system == System::jack) return std::make_unique<JackStream>();
    // One stream cannot join a JACK graph and another sound system.
    if (input.system == System::jack || output.system == System::jack) {
        message = PortAudioStream::error_text(paBadIODeviceCombination);
        return nullptr;
    }
    // The desktop servers' rows: a stream of the server's own API, which asks
    // for its buffers openly instead of through ALSA's emulation of a card.
    // The rows stand for the server's default source and sink.
    const ServerChoice server =
        server_for_rows(input.name, output.name, pipewire_server_present(), pulse_server_present());
    if (server != ServerChoice::none) {
        request.input.clear();
        request.output.clear();
        if (server == ServerChoice::pipewire) return std::make_unique<PipeWireStream>();
        return std::make_unique<PulseStream>();
    }
    // Every other row: PortAudio (ALSA).
    return std::make_unique<PortAudioStream>(input.device, output.device);
}

}  // namespace vortane
