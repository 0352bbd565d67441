// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/portaudio_stream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/block_pump.h"
#include "audio/stream_format.h"

namespace vortane {

// Opens one full-duplex PortAudio stream on two devices and passes its callbacks on to the
// program's block callback. start() asks for kStreamRate with interleaved 16-bit samples first;
// paInvalidSampleRate alone leads to open_converted(), which tries other rates in floating point
// and puts adapter_ between the devices and the block callback. PortAudio's thread reaches the
// object through the self pointer, so callback_, health_ and adapter_ are set before a stream
// starts and have to stay unchanged until stop() has closed it.
PaStreamParameters stream_parameters(PaDeviceIndex device, bool is_input) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters p{};
    p.device = device;
    p.channelCount = kStreamChannels;
    p.sampleFormat = paInt16;
    // Without device information the latency stays at the 0 that p{} gave it.
    if (info != nullptr) p.suggestedLatency = is_input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

std::string PortAudioStream::error_text(PaError code) {
    return std::string("PortAudio error: ") + Pa_GetErrorText(code) + "\n";
}

namespace {

// One callback adds at most one dropout, even with both flags set; input underflow and output
// overflow add none. Relaxed order is enough for a counter that guards no other data.
void count_flags(StreamHealth& health, PaStreamCallbackFlags flags) {
    if ((flags & (paInputOverflow | paOutputUnderflow)) != 0)
        health.dropouts.fetch_add(1, std::memory_order_relaxed);
}

std::string hertz(double rate) { return std::to_string(std::lround(rate)); }

// Tried in this order when a device refuses 10240 Hz and its own rate.
constexpr double kCommonRates[] = {48000, 44100, 96000, 88200, 32000, 22050, 16000, 11025, 8000, 192000, 176400};

}  // namespace

// The stream is opened with request.frames as its buffer size, so frames is one whole block here
// and nothing has to be gathered. The block's result goes back unchanged, and PortAudio reads it
// as continue, complete or abort.
int PortAudioStream::exact_callback(const void* input, void* output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
    PortAudioStream& s = *static_cast<PortAudioStream*>(self);
    count_flags(*s.health_, flags);
    return run_block(s.callback_, static_cast<const int16_t*>(input), static_cast<int16_t*>(output), frames,
                     s.health_);
}

// paNonInterleaved makes both buffers arrays of channel pointers, hence the casts. health_ is
// dereferenced untested here and in exact_callback(), so request.health must not be null.
int PortAudioStream::adapted_callback(const void* input, void* output, unsigned long frames,
                                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
    PortAudioStream& s = *static_cast<PortAudioStream*>(self);
    count_flags(*s.health_, flags);
    return s.adapter_.process(static_cast<const float* const*>(input), static_cast<float* const*>(output), frames,
                              s.callback_, *s.health_);
}

bool PortAudioStream::start(const DuplexRequest& request, std::string& message) {
    // The old stream must be gone before callback_ and health_ change, since its callbacks read
    // both.
    stop();
    callback_ = request.callback;
    health_ = request.health;
    const PaStreamParameters in = stream_parameters(input_, true);
    const PaStreamParameters out = stream_parameters(output_, false);
    // No dither: where the host converts to and from floating point, the
    // 16-bit samples go through unchanged.
    PaError err = Pa_OpenStream(&stream_, &in, &out, static_cast<double>(kStreamRate), request.frames, paDitherOff,
                                exact_callback, this);
    if (err == paInvalidSampleRate) return open_converted(request, message);
    if (err != paNoError) {
        stream_ = nullptr;
        message = error_text(err);
        return false;
    }
    // latency() compares rate_ with kStreamRate to tell whether adapter_ is in the path.
    rate_ = kStreamRate;
    err = Pa_StartStream(stream_);
    if (err != paNoError) {
        message = error_text(err);
        return false;  // the stream stays open until stop() (or the next start) closes it
    }
    return true;
}

bool PortAudioStream::open_converted(const DuplexRequest& request, std::string& message) {
    const PaDeviceInfo* in_info = Pa_GetDeviceInfo(input_);
    const PaDeviceInfo* out_info = Pa_GetDeviceInfo(output_);
    // The devices' own rates as listed first, then the common rates: a
    // device's rates can change after it was listed (a JACK server started
    // again at another rate), and its listed rate is then refused.
    std::vector<double> rates;
    for (double r : {in_info != nullptr ? in_info->defaultSampleRate : 0.0,
                     out_info != nullptr ? out_info->defaultSampleRate : 0.0}) {
        // Zero stands for a device without information. Two devices at 48000 enter it once, and
        // the loop below then goes on with 44100.
        if (r > 0 && std::find(rates.begin(), rates.end(), r) == rates.end()) rates.push_back(r);
    }
    for (double r : kCommonRates) {
        if (std::find(rates.begin(), rates.end(), r) == rates.end()) rates.push_back(r);
    }
    PaStreamParameters in = stream_parameters(input_, true);
    PaStreamParameters out = stream_parameters(output_, false);
    // The adapter works on one float array per channel, so both directions leave the interleaved
    // 16-bit layout.
    in.sampleFormat = out.sampleFormat = paFloat32 | paNonInterleaved;
    for (const double rate : rates) {
        if (Pa_IsFormatSupported(&in, &out, rate) != paFormatIsSupported) continue;
        // Periods as long as the program's block, so the delay stays that of
        // a direct stream.
        const auto period = static_cast<unsigned long>(std::lround(request.frames * rate / kStreamRate));
        std::string error;
        // A block of 256 at 44100 Hz gives 1102.5, rounded to a period of 1103. The adapter is
        // prepared before the stream opens because the callback needs it from its first call; if
        // it fails, the next rate is tried.
        if (!adapter_.prepare(static_cast<unsigned>(rate), period, period, request.frames, error)) continue;
        if (Pa_OpenStream(&stream_, &in, &out, rate, period, paDitherOff, adapted_callback, this) != paNoError) {
            stream_ = nullptr;
            continue;
        }
        rate_ = rate;
        // A stream that opens but does not start ends the search: later rates are not tried, and
        // stream_ stays set for stop() to close.
        const PaError err = Pa_StartStream(stream_);
        if (err != paNoError) {
            message = error_text(err);
            return false;
        }
        return true;
    }
    // Which of the rates asked each device takes on its own.
    const auto taken = [&](const PaStreamParameters* input, const PaStreamParameters* output) {
        std::string list;
        // With one pointer null, PortAudio checks the other device alone. Both lists can therefore
        // hold rates although none is shared, such as 48000 for the input and 44100 for the
        // output.
        for (const double r : rates) {
            if (Pa_IsFormatSupported(input, output, r) != paFormatIsSupported) continue;
            list += (list.empty() ? "" : ", ") + hertz(r);
        }
        return list.empty() ? std::string("none of them") : list + " Hz";
    };
    std::string asked = hertz(kStreamRate);
    for (const double r : rates) asked += ", " + hertz(r);
    message = error_text(paInvalidSampleRate) + "The devices take none of the rates asked (" + asked +
              " Hz) together; the input takes " + taken(&in, nullptr) + ", the output " + taken(nullptr, &out) +
              ".\n";
    return false;
}

void PortAudioStream::stop() {
    if (stream_ == nullptr) return;
    // Returns once no further callback will come.
    if (Pa_IsStreamActive(stream_) == 1) {
        // Stopping lets the buffers already queued play out. An inactive stream, or one whose
        // state cannot be read, is aborted instead, which discards them.
        Pa_StopStream(stream_);
    } else {
        Pa_AbortStream(stream_);
    }
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

StreamCondition PortAudioStream::condition(std::string& reason) {
    if (stream_ == nullptr) {
        reason = "the stream is not open";
        return StreamCondition::dead;
    }
    const PaError active = Pa_IsStreamActive(stream_);
    if (active == 1) return StreamCondition::running;
    // Zero means inactive without an error, so there is no library text to show for it.
    reason = active < 0 ? std::string(Pa_GetErrorText(active))
                        : "the device or the sound server stopped delivering audio";
    return StreamCondition::dead;
}

double PortAudioStream::latency() const {
    if (stream_ == nullptr) return 0.0;
    const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
    double seconds = info != nullptr ? info->inputLatency + info->outputLatency : 0.0;
    // PortAudio's figures end at its own buffers; the adapter's queued silence and filter delay
    // come on top.
    if (rate_ != kStreamRate) seconds += adapter_.latency();
    return seconds;
}

}  // namespace vortane
