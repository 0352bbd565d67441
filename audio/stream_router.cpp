// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream_router.h"

#include "audio/jack_stream.h"
#include "audio/portaudio_stream.h"

namespace vortane {

std::unique_ptr<DuplexStream> make_stream(const DeviceRow& input, const DeviceRow& output, std::string& message) {
    using System = DeviceRow::System;
    // JACK rows: the program's own JACK client.
    if (input.system == System::jack && output.system == System::jack) return std::make_unique<JackStream>();
    // One stream cannot join a JACK graph and another sound system.
    if (input.system == System::jack || output.system == System::jack) {
        message = PortAudioStream::error_text(paBadIODeviceCombination);
        return nullptr;
    }
    // Every other row: PortAudio (ALSA).
    return std::make_unique<PortAudioStream>(input.device, output.device);
}

}  // namespace vortane
