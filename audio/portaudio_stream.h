// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full-duplex stream through PortAudio (the ALSA rows). Devices that take
// 10240 Hz are opened at it, with 16-bit samples and the program's block as
// the library's buffer, so the block callback runs directly on the library's
// buffers. A device that refuses 10240 Hz is opened at a rate it takes (its
// listed rate, else the first common rate both devices take, 48000 and 44100
// Hz first) in floating point, and a rate adapter converts inside the
// callback. When the two devices share none, the message names the rates
// asked and those each device takes.
#include <portaudio.h>

#include "audio/duplex_stream.h"
#include "audio/rate_adapter.h"

namespace vortane {

class PortAudioStream : public DuplexStream {
public:
    PortAudioStream(PaDeviceIndex input, PaDeviceIndex output) : input_(input), output_(output) {}
    ~PortAudioStream() override { stop(); }

    bool start(const DuplexRequest& request, std::string& message) override;
    void stop() override;
    StreamCondition condition(std::string& reason) override;
    double latency() const override;
    double device_rate() const override { return rate_; }

    // Shows how a start failed: "PortAudio error: <library text>\n".
    static std::string error_text(PaError code);

private:
    static int exact_callback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self);
    static int adapted_callback(const void* input, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self);
    bool open_converted(const DuplexRequest& request, std::string& message);

    PaDeviceIndex input_;
    PaDeviceIndex output_;
    PaStream* stream_ = nullptr;
    double rate_ = 0.0;
    BlockCallback callback_{};
    StreamHealth* health_ = nullptr;
    RateAdapter adapter_;
};

// Two interleaved 16-bit channels at the library's default low latency for
// the device, as the program's 10240 Hz streams open them.
PaStreamParameters stream_parameters(PaDeviceIndex device, bool is_input);

}  // namespace vortane
