// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/alsa_sandbox.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <alsa/asoundlib.h>

namespace vortane::test {

namespace {

// A frame is two samples, so the file written for such a device holds 2 * 4096 = 8192 zero
// samples, 16384 bytes.
constexpr int kSilentFrames = 4096;  // input of a device given no samples

void write_raw(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The samples go out as they lie in memory, with no header, to match the "raw" format named in
    // the configuration.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
    // A failed open also leaves the stream in a failed state, so this one check reports it along
    // with a write error.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A device that reads a raw file; the captured data is also copied to the
// plugin's own output file, which here is thrown away.
std::string capture_pcm(const std::filesystem::path& infile) {
    return "{ type file slave.pcm { type null } file \"/dev/null\" infile \"" + infile.string() +
           "\" format \"raw\" }";
}

// The path stands between double quotes in the configuration text, so it must not contain one
// itself.
std::string playback_pcm(const std::filesystem::path& outfile) {
    return "{ type file slave.pcm { type null } file \"" + outfile.string() + "\" format \"raw\" }";
}

}  // namespace

AlsaSandbox::AlsaSandbox(const std::vector<SandboxDevice>& devices) {
    make_dir();
    // A caller should not list a device named default: it would share its files with the entry
    // added below, and pcm.default would be defined twice.
    std::vector<SandboxDevice> all = devices;
    // The library needs a default device; it is listed like the others.
    all.push_back({"default", DeviceKind::duplex, {}});

    std::ostringstream config;
    for (const SandboxDevice& d : all) {
        // All kinds but playback record, mono_capture included, so they need an input file on disk
        // before the device is opened.
        if (d.kind != DeviceKind::playback) {
            write_raw(input_file(d.name), d.input.empty() ? std::vector<int16_t>(2 * kSilentFrames) : d.input);
        }
        // An asym device takes its two directions from separate definitions; a kind that writes
        // only one of them offers only that direction.
        config << "pcm." << d.name << " {\n  type asym\n";
        switch (d.kind) {
        case DeviceKind::capture: config << "  capture.pcm " << capture_pcm(input_file(d.name)) << "\n"; break;
        case DeviceKind::playback: config << "  playback.pcm " << playback_pcm(output_file(d.name)) << "\n"; break;
        case DeviceKind::duplex:
            config << "  capture.pcm " << capture_pcm(input_file(d.name)) << "\n";
            config << "  playback.pcm " << playback_pcm(output_file(d.name)) << "\n";
            break;
        case DeviceKind::mono_capture:
            // One channel taken out of a stereo capture: the device offers exactly one.
            config << "  capture.pcm { type multi slaves.a { pcm " << capture_pcm(input_file(d.name))
                   << " channels 1 } bindings.0 { slave a channel 0 } }\n";
            break;
        }
        config << "}\n";
    }
    // This comes last, when the input files named in the text are all in place.
    activate(config.str());
}

AlsaSandbox::AlsaSandbox(const RawConfig& config) {
    make_dir();
    // The text is used as it is: no input file is written and no default device is added.
    activate(config.text);
}

AlsaSandbox::~AlsaSandbox() {
    // Frees the tree built from the sandbox's file, so that ALSA's next use loads its
    // configuration through the restored variable.
    snd_config_update_free_global();
    // The flag tells a variable that was unset from one set to an empty string; the saved string
    // is empty in both cases.
    if (had_config_path_) {
        setenv("ALSA_CONFIG_PATH", saved_config_path_.c_str(), 1);
    } else {
        unsetenv("ALSA_CONFIG_PATH");
    }
    // With an error_code a failed removal is dropped instead of thrown; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void AlsaSandbox::make_dir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vortane-alsa-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

void AlsaSandbox::activate(const std::string& config) {
    const std::filesystem::path file = dir_ / "asound.conf";
    // The unnamed stream is closed at the end of this statement, so the text has left its buffer
    // before ALSA can look for the file.
    std::ofstream(file) << config;
    // The old value is copied before setenv runs, as the pointer from getenv may not outlive that
    // call.
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
        had_config_path_ = true;
        saved_config_path_ = old;
    }
    setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
    // PortAudio also probes JACK: never let that start a server.
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Make ALSA read this configuration at the library's next start.
    snd_config_update_free_global();
}

std::vector<int16_t> AlsaSandbox::read_output(const std::string& device) const {
    std::ifstream in(output_file(device), std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete last sample, which a file still being written may have: 5
    // bytes give 2 samples, and 4 bytes are copied.
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

bool AlsaSandbox::wait_for_output(const std::string& device, int64_t frames) const {
    // The size in bytes, with the primed silence included: for 1000 frames it is (2048 + 1000) * 2
    // * 2 = 12192.
    const auto wanted = static_cast<std::uintmax_t>((kPrimedFrames + frames) * 2 * sizeof(int16_t));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file may not exist yet, so an error here means "not yet" and the loop tries again.
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(output_file(device), ec);
        if (!ec && size >= wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<int16_t> interleave(const std::vector<int16_t>& ch0, const std::vector<int16_t>& ch1) {
    // The length follows ch1: a shorter ch0 is filled up with zeros and a longer one is cut. {1}
    // and {5, 6} give {1, 5, 0, 6}.
    std::vector<int16_t> out(2 * ch1.size());
    for (size_t k = 0; k < ch1.size(); ++k) {
        out[2 * k] = k < ch0.size() ? ch0[k] : 0;
        out[2 * k + 1] = ch1[k];
    }
    return out;
}

}  // namespace vortane::test
