// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which kind of stream runs between two picked rows of the device lists.
#include <memory>
#include <string>

#include <portaudio.h>

#include "audio/duplex_stream.h"

namespace vortane {

// A row of the input or the output list.
struct DeviceRow {
    enum class System { portaudio, jack };
    std::string name;
    System system = System::portaudio;
    PaDeviceIndex device = paNoDevice;  // for PortAudio rows
};

// Whether the session's PipeWire or PulseAudio server has its socket where
// clients look for it (no connection is made, so a hung server cannot hold
// the caller).
bool pipewire_server_present();
bool pulse_server_present();

// Which server's own stream serves two rows named like ALSA's server rows
// ("pipewire", "pulse", "default"); none: the rows go through PortAudio.
enum class ServerChoice { none, pipewire, pulse };
ServerChoice server_for_rows(const std::string& input, const std::string& output, bool pipewire_running,
                             bool pulse_running);

// The stream for these rows, not started, with the devices it is to open set
// in request; nullptr with a message for the user when the two rows cannot
// share one stream.
std::unique_ptr<DuplexStream> make_stream(const DeviceRow& input, const DeviceRow& output, DuplexRequest& request,
                                          std::string& message);

}  // namespace vortane
