// SPDX-License-Identifier: GPL-3.0-or-later
// jack_probe_process: the probe in a process of its own, for a test whose
// own process cannot open a new JACK client any more. The JACK client library
// keeps one set of per-process data about the server while any of its
// clients is open; once that server has died (the window's PortAudio keeps
// its dead client), clients opened later in the same process meet the new
// server with the old data and crash when closed.
//
//   jack_probe_process <client prefix> <frames> <noise seed> <output file>
//
// Patches itself into the client's ports, plays white noise (peak 4000) of
// the given length on channel 1 and silence on channel 0, records frames +
// 4096 frames of channel 1 and writes them as raw native floats.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "tests/app/jack_signal.h"
#include "tests/support/jack_probe.h"

int main(int argc, char** argv) {
    using namespace vortane::test;
    if (argc != 5) {
        std::fprintf(stderr, "usage: jack_probe_process <client prefix> <frames> <noise seed> <output file>\n");
        return 2;
    }
    try {
        const size_t frames = std::strtoul(argv[2], nullptr, 10);
        const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
        JackProbe probe("vortane_probe_process");
        probe.patch_into(argv[1]);
        const size_t record = frames + 4096;
        probe.play({{}, probe_floats(noise(frames, 4000, seed))}, record);
        if (!probe.wait_recorded(record, std::chrono::seconds(30))) {
            std::fprintf(stderr, "jack_probe_process: recorded only %zu frames\n", probe.recorded());
            return 1;
        }
        const std::vector<float> recording = probe.recording(1, record);
        FILE* out = std::fopen(argv[4], "wb");
        if (out == nullptr || std::fwrite(recording.data(), sizeof(float), recording.size(), out) != recording.size() ||
            std::fclose(out) != 0) {
            std::perror(argv[4]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jack_probe_process: %s\n", e.what());
        return 1;
    }
    return 0;
}
