// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end delay through clocked JACK graphs: a private jackd with its dummy
// backend at 10240 and at 48000 Hz, periods of 128 and 1024 frames, the
// program's JACK client on the "system" rows, and a probe client patched in
// between that plays a chirp (200 to 3000 Hz, half a second) into the
// program's input ports and records its output ports in the same cycles.
//
// The chirp's cross-correlation with the recording peaks at the delay of the
// whole path, filter included (a linear-phase filter delays every frequency
// alike). The probe and the program form a loop, and JACK delays one link of
// every loop by a period: that period is the measuring set-up's, and is taken
// off ("net"). Next to it: the status line's figure, and how far it is from
// the net delay. Then a tone through the path for a while, and the gaps in it:
// 5 ms spans below 30 % of the tone's level.
//
// Besides the start-up filter (Bypass), CW 400 in Low latency (minimum phase,
// as Low latency starts) with NR2 off and on: there a chirp across the pass
// band (450 to 750 Hz) measures the delay at the pitch, which the status line
// reports through the stages' delays.
//
// Not a test: prints a table. Needs jackd (package jackd2).
// Usage: stream_delay [SECONDS_OF_TONE]   (default 60)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "audio/jack_stream.h"
#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "receiver/engine.h"
#include "tests/support/jack_probe.h"
#include "tests/support/jack_server.h"
#include "tests/support/recording_view.h"
#include "tests/support/signal_delay.h"

namespace vortane {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Case {
    const char* name;
    bool low_latency;
    bool cw400 = false;  // CW 400 (minimum phase in Low latency) instead of the start-up filter
    bool nr2 = false;
};

struct Row {
    int taps = 0;
    double loop_ms = -1;  // through the loop, filter included
    double net_ms = -1;   // less the loop's own period
    std::string status;
    double status_ms = -1;
    unsigned long long dropouts = 0;
    int gaps = -1;        // 5 ms spans under 30 % of the tone
};

std::vector<float> chirp(double rate, double from_hz, double to_hz) {
    const size_t n = static_cast<size_t>(rate / 2);
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double phase = 2 * kPi * (from_hz * t + 0.5 * ((to_hz - from_hz) / 0.5) * t * t);
        const double window = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(k) / static_cast<double>(n));
        x[k] = static_cast<float>(0.3 * window * std::sin(phase));
    }
    return x;
}

// 5 ms spans of the recording, after the first second, whose level is under
// 30 % of the median span's.
int count_gaps(const std::vector<float>& y, double rate) {
    const size_t span = static_cast<size_t>(rate * 0.005);
    std::vector<double> levels;
    for (size_t at = static_cast<size_t>(rate); at + span <= y.size(); at += span) {
        double e = 0;
        for (size_t k = at; k < at + span; ++k) e += static_cast<double>(y[k]) * y[k];
        levels.push_back(std::sqrt(e / static_cast<double>(span)));
    }
    if (levels.empty()) return -1;
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int gaps = 0;
    for (const double l : levels) gaps += l < 0.3 * median ? 1 : 0;
    return gaps;
}

Row measure(const Case& c, test::JackProbe& probe, double tone_seconds) {
    Row row;
    test::RecordingView view;
    Engine engine;
    PlainControlView control_view;
    FilterModeControl control(engine.state, control_view);
    control.start_up();
    if (c.cw400) {
        control.set_min_phase(c.low_latency);
        control.cw_preset(400);
    }
    engine.path.stages.set_enabled(StageId::nr2, c.nr2);
    const Taps taps = engine.state.active_taps.installed();
    row.taps = taps.size();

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
    const double rate = probe.sample_rate();
    const std::vector<float> played = c.cw400 ? chirp(rate, 450, 750) : chirp(rate, 200, 3000);
    const size_t frames = played.size() + static_cast<size_t>(rate * 0.4);
    probe.play({{}, played}, frames);
    if (probe.wait_recorded(frames, std::chrono::seconds(30))) {
        const std::optional<size_t> delay = test::find_delay(played, probe.recording(1, frames));
        if (delay) {
            row.loop_ms = 1000.0 * static_cast<double>(*delay) / rate;
            row.net_ms = row.loop_ms - 1000.0 * probe.period() / rate;
        }
    }
    const double path_delay = processing_delay(engine.path);
    row.status = stream_status(engine.audio, engine.state.running.load(), path_delay);
    row.status_ms = 1000.0 * (engine.audio.stream->latency() + path_delay);

    // The pitch's tone for a while: gaps in it.
    const size_t tone_frames = static_cast<size_t>(tone_seconds * rate);
    std::vector<float> tone(tone_frames);
    const double pitch = engine.state.cw_pitch.load() > 0 ? engine.state.cw_pitch.load() : 600.0;
    for (size_t k = 0; k < tone_frames; ++k) tone[k] = static_cast<float>(0.3 * std::sin(2 * kPi * pitch * k / rate));
    probe.play({{}, tone}, tone_frames);
    if (probe.wait_recorded(tone_frames, std::chrono::seconds(static_cast<long>(tone_seconds) + 30)))
        row.gaps = count_gaps(probe.recording(1, tone_frames - static_cast<size_t>(rate * 0.5)), rate);
    row.dropouts = engine.audio.health.dropouts.load();
    stop_audio(engine.audio, engine.state.running, view);
    return row;
}

}  // namespace
}  // namespace vortane

int main(int argc, char** argv) {
    using namespace vortane;
    const double tone_seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const Case cases[] = {{"default", false},
                          {"Low latency", true},
                          {"Low latency, CW 400", true, true, false},
                          {"Low latency, CW 400, NR2", true, true, true}};
    std::printf("JACK dummy backend; the start-up filter; a tone of %.0f s for the gaps\n\n", tone_seconds);
    std::printf("| Rate | Period | Mode | Taps | Through the loop | Net | Status line | Status vs net | Status - net | "
                "Gaps | Dropouts |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---|---:|---:|---:|---:|\n");
    for (const int rate : {10240, 48000}) {
        for (const int period : {128, 1024}) {
            try {
                test::JackServerOptions options;
                options.sample_rate = rate;
                options.period = period;
                test::JackServer server(options);
                test::JackProbe probe;
                prepare_audio_environment();
                for (const Case& c : cases) {
                    const Row row = measure(c, probe, tone_seconds);
                    std::printf("| %d | %d | %s | %d | %.1f ms | %.1f ms | %s | %+.0f %% | %+.2f ms | %d | %llu |\n", rate,
                                period, c.name, row.taps, row.loop_ms, row.net_ms, row.status.c_str(),
                                100.0 * (row.status_ms - row.net_ms) / row.net_ms, row.status_ms - row.net_ms,
                                row.gaps, row.dropouts);
                    std::fflush(stdout);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "stream_delay: %s\n", e.what());
                return 1;
            }
        }
    }
    return 0;
}
