// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Userspace ALSA devices for tests: a private configuration in a temp folder,
// named by ALSA_CONFIG_PATH, with devices that read raw 16-bit stereo files
// (capture) and write them (playback). No sound card and no system file is
// involved, and PortAudio lists the devices under their own names.
//
// Facts the tests rely on:
// - input files must exist before the library starts;
// - the stream runs much faster than real time (the null slave never waits);
// - past the end of its file, a capture device repeats its last 2048 frames;
// - a playback file starts with kPrimedFrames frames of silence, the buffer
//   the library fills before the first callback;
// - a playback file is complete only once the stream is closed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vortane::test {

inline constexpr int kPrimedFrames = 2048;

enum class DeviceKind {
    capture,       // records from <name>.in.raw
    playback,      // plays into <name>.out.raw
    duplex,        // both
    mono_capture,  // records one channel only: a two-channel stream cannot open on it
};

struct SandboxDevice {
    std::string name;
    DeviceKind kind;
    std::vector<int16_t> input;  // interleaved stereo frames; silence if empty
};

class AlsaSandbox {
public:
    // Writes the input files and a configuration holding the devices and a
    // `default` device (duplex, files default.in.raw / default.out.raw), then
    // points ALSA at it. Create it before the library is initialised.
    explicit AlsaSandbox(const std::vector<SandboxDevice>& devices);

    // A configuration of the caller's own text, e.g. a broken one.
    struct RawConfig {
        std::string text;
    };
    explicit AlsaSandbox(const RawConfig& config);

    // Restores ALSA_CONFIG_PATH, drops ALSA's cached configuration and
    // removes the folder. Destroy it after the library has been shut down.
    ~AlsaSandbox();

    AlsaSandbox(const AlsaSandbox&) = delete;
    AlsaSandbox& operator=(const AlsaSandbox&) = delete;

    std::filesystem::path input_file(const std::string& device) const { return dir_ / (device + ".in.raw"); }
    std::filesystem::path output_file(const std::string& device) const { return dir_ / (device + ".out.raw"); }

    // Interleaved samples written to a device so far (empty if none).
    std::vector<int16_t> read_output(const std::string& device) const;

    // Waits (up to a few seconds) until a device has played at least frames
    // frames after the primed silence; false on time-out.
    bool wait_for_output(const std::string& device, int64_t frames) const;

private:
    void make_dir();
    void activate(const std::string& config);

    std::filesystem::path dir_;
    std::string saved_config_path_;
    bool had_config_path_ = false;
};

// Stereo block helpers: frames with channel 0 and channel 1 given per frame.
std::vector<int16_t> interleave(const std::vector<int16_t>& ch0, const std::vector<int16_t>& ch1);

}  // namespace vortane::test
