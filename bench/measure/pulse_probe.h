// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A measuring client on libpulse: plays a mono signal into one sink and
// records one source (a sink's monitor), both at 48000 Hz with small buffers
// of its own, on a threaded main loop that runs from construction to
// destruction.
//
// Both streams run all the time (silence between signals), so the probe's
// own buffering stays the same from one signal to the next. A recording
// starts with the first frame read after the signal's first frame was
// handed to the server: the signal's lag in it is the path's delay plus the
// probe's own loop, which is measured apart on a sink and its own monitor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vortane::bench {

class PulseProbe {
public:
    static constexpr uint32_t kRate = 48000;

    // Connects to the server of XDG_RUNTIME_DIR (or PULSE_SERVER); throws
    // std::runtime_error if it cannot.
    PulseProbe(const std::string& sink, const std::string& source);
    ~PulseProbe();

    PulseProbe(const PulseProbe&) = delete;
    PulseProbe& operator=(const PulseProbe&) = delete;

    // Plays `signal` next and returns `frames` recorded from then on; throws
    // if the recording does not fill within the signal's length and 10 s.
    std::vector<float> play_and_record(const std::vector<float>& signal, size_t frames);

    // Of the probe's own streams since the start: buffers the server found
    // empty (playback) or full (record).
    uint64_t underflows() const;
    uint64_t overflows() const;

    struct Callbacks;

private:
    friend struct Callbacks;
    void on_write(size_t bytes);
    void on_read();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* play_ = nullptr;
    pa_stream* record_ = nullptr;

    // Main loop's thread, or under its lock.
    const std::vector<float>* signal_ = nullptr;
    size_t played_ = 0;       // of signal_
    bool capturing_ = false;  // from the signal's first write on
    size_t wanted_ = 0;
    std::vector<float> recording_;
    std::vector<float> out_;
    uint64_t underflows_ = 0;
    uint64_t overflows_ = 0;
    bool failed_ = false;
};

}  // namespace vortane::bench
