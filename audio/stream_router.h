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

// The stream for these rows, not started; nullptr with a message for the user
// when the two rows cannot share one stream.
std::unique_ptr<DuplexStream> make_stream(const DeviceRow& input, const DeviceRow& output, std::string& message);

}  // namespace vortane
