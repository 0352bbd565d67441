// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end delay through a clocked JACK graph: a private jackd with its
// dummy backend (10240 Hz, period 128), the program's stream on its "system"
// device, and a probe client patched in between that plays noise into the
// stream's input ports and records its output ports in the same cycles.
//
// The recording is matched against the FIR of the played noise with the set
// in use, which gives the delay of blocks and buffers exactly (in frames);
// the filter adds its own group delay, (taps - 1) / 2 frames for the
// symmetric sets. Next to it: the latency the status line reports.
//
// Not a test: prints a table. Needs jackd (package jackd2).
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "engine/engine.h"
#include "tests/app/filter_timeline.h"
#include "tests/app/jack_signal.h"
#include "tests/audio/jack_probe.h"
#include "tests/audio/jack_server.h"
#include "tests/audio/recording_view.h"
#include "tests/audio/signal_delay.h"

namespace vortane {
namespace {

struct Case {
    const char* name;
    bool low_latency;
    bool sharp_cw50;
};

struct Row {
    int taps = 0;
    double transport_ms = -1;  // blocks and buffers
    double filter_ms = 0;      // group delay of the set
    std::string status;
    unsigned long long dropouts = 0;
};

double ms(double frames) { return 1000.0 * frames / kSampleRate; }

Row measure(const Case& c, test::JackProbe& probe) {
    Row row;
    test::RecordingView view;
    Engine engine;
    PlainControlView control_view;
    FilterModeControl control(engine.state, control_view);
    control.start_up();
    if (c.sharp_cw50) {
        control.set_sharp(true);
        control.cw_preset(50);
    }
    const Taps taps = engine.state.active_taps.installed();
    row.taps = taps.size();
    row.filter_ms = ms((taps.size() - 1) / 2.0);

    list_audio_devices(engine.audio, view);
    view.select("system", "system");
    engine.audio.low_latency = c.low_latency;
    engine.path.block_frames = c.low_latency ? kSmallBlock : kBlockLength;
    start_audio(engine.audio, engine.state.running, view);
    if (!engine.state.running.load()) {
        row.status = "Start failed";
        return row;
    }
    probe.patch_into(kJackClientName);
    const size_t frames = 3 * kSampleRate;
    const std::vector<int16_t> input = test::noise(frames, 4000, 11);
    probe.play({{}, test::probe_floats(input)}, frames);
    const bool recorded = probe.wait_recorded(frames, std::chrono::seconds(30));
    row.status = stream_status(engine.audio, engine.state.running.load(), (taps.size() - 1) / 2.0 / kSampleRate);
    row.dropouts = engine.audio.health.dropouts.load();
    stop_audio(engine.audio, engine.state.running, view);
    if (!recorded) return row;

    std::vector<float> expected;
    for (size_t n = 0; n < 4096; ++n) expected.push_back(test::reference_sample(input, n, taps, false) / 32768.0f);
    const std::optional<size_t> delay = test::find_delay(expected, probe.recording(1, frames));
    if (delay) row.transport_ms = ms(static_cast<double>(*delay));
    return row;
}

}  // namespace
}  // namespace vortane

int main() {
    using namespace vortane;
    try {
        test::JackServer server;  // 10240 Hz, period 128, dummy backend
        test::JackProbe probe;
        prepare_audio_environment();
        const Case cases[] = {
            {"1024-frame buffers, 200 taps", false, false},
            {"1024-frame buffers, Sharp CW 50", false, true},
            {"128-frame buffers, 200 taps", true, false},
            {"128-frame buffers, Sharp CW 50", true, true},
        };
        std::printf("JACK dummy backend, %d Hz, period %d frames\n\n", server.sample_rate(), server.period());
        std::printf("| Mode | Taps | Blocks and buffers | Filter group delay | End to end | Status line |\n");
        std::printf("|---|---:|---:|---:|---:|---|\n");
        for (const Case& c : cases) {
            const Row row = measure(c, probe);
            std::printf("| %s | %d | %.1f ms | %.1f ms | %.1f ms | %s |%s\n", c.name, row.taps, row.transport_ms,
                        row.filter_ms, row.transport_ms + row.filter_ms, row.status.c_str(),
                        row.dropouts != 0 ? " (dropouts!)" : "");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stream_delay: %s\n", e.what());
        return 1;
    }
    return 0;
}
