// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end delay and gaps of one native server stream (PipeWire's own API
// or PulseAudio's, through PipeWire's pulse server) on a private headless
// PipeWire desktop with a null sink and a virtual source at 48 kHz.
//
// A JACK client of our own (through PipeWire's JACK layer: run under pw-jack)
// plays into the virtual source and records the null sink's monitor; the
// stream passes its input through. First the probe's own loop (its play
// port straight into its record port) is measured, then noise round the
// stream for the delay, net of that loop, then a 60 s tone in which every
// 5 ms span under 30 % of the tone's level counts as a gap.
//
// Not a test: prints one table row. Used by bench/measure/sound_systems.sh.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/pipewire_stream.h"
#include "audio/pulse_stream.h"
#include "audio/stream_format.h"
#include "bench/measure/tone_gaps.h"
#include "bench/measure/wake_stalls.h"
#include "tests/support/jack_probe.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/server_loop.h"
#include "tests/support/signal_delay.h"

namespace {

using vortane::test::JackProbe;
using vortane::bench::Gaps;
using vortane::bench::count_gaps;

// Passes its input through; holds its thread once for stall_ms when asked,
// as a stalled computer would (the stream then loses cycles: dropouts).
std::atomic<int> g_stall_ms{0};
int pass_through(const int16_t* input, int16_t* output, unsigned long frames, void*) {
    const int ms = g_stall_ms.exchange(0);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::memcpy(output, input, frames * vortane::kStreamChannels * sizeof(int16_t));
    return 0;
}

// Connects (or disconnects) two ports, the first matching each pattern.
void patch(const std::string& from, const std::string& to, bool connect) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("vortane_bench_patch", JackNoStartServer, &status);
    if (client == nullptr) throw std::runtime_error("no JACK server");
    auto first = [&](const std::string& pattern, unsigned long flags) {
        const char** found = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
        std::string name = found != nullptr && found[0] != nullptr ? found[0] : "";
        jack_free(found);
        if (name.empty()) throw std::runtime_error("no port " + pattern);
        return name;
    };
    const std::string a = first(from, JackPortIsOutput), b = first(to, JackPortIsInput);
    if (connect) {
        jack_connect(client, a.c_str(), b.c_str());
    } else {
        jack_disconnect(client, a.c_str(), b.c_str());
    }
    jack_client_close(client);
}

void loop_probe(JackProbe& probe, bool connect) {
    patch("^" + probe.name() + ":play_1", "^" + probe.name() + ":record_1", connect);
}

// Frames from the probe's play port back to its record port.
size_t probe_loop_frames(JackProbe& probe) {
    loop_probe(probe, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<float> click(64, 0.0f);
    click[0] = 1.0f;
    const size_t frames = static_cast<size_t>(probe.sample_rate() / 4);
    probe.play({click}, frames);
    probe.wait_recorded(frames, std::chrono::seconds(5));
    const auto lag = vortane::test::find_delay(click, probe.recording(0, frames));
    loop_probe(probe, false);
    return lag.value_or(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string system = "pipewire";
    unsigned long frames = vortane::kStreamBlock;
    double seconds = 60.0;
    // --direct: the probe plays straight into the stream's input instead of
    // through the virtual source, as a sound card's source inside the server
    // would feed it: one client fewer in each graph cycle's chain.
    bool direct = false;
    // --stalls N: after the tone, the block callback held N times for 150 ms
    // (a second apart), then the delay and the status line measured again.
    int stalls_wanted = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--direct") {
            direct = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (option == "--system") system = argv[i + 1];
        if (option == "--frames") frames = std::strtoul(argv[i + 1], nullptr, 10);
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        if (option == "--stalls") stalls_wanted = std::atoi(argv[i + 1]);
        ++i;
    }
    try {
        vortane::test::PipeWireServer server;
        std::unique_ptr<vortane::DuplexStream> stream;
        const bool control = system == "none";
        if (control) {
            // The rig without a stream: the probe plays into the null sink
            // straight away and records its monitor.
            stream = nullptr;
        } else if (system == "pulse") {
            stream = std::make_unique<vortane::PulseStream>();
        } else {
            stream = std::make_unique<vortane::PipeWireStream>();
        }
        vortane::StreamHealth health;
        vortane::DuplexRequest request;
        request.frames = frames;
        request.callback = {pass_through, nullptr};
        request.health = &health;
        std::string message;
        if (!control && !stream->start(request, message)) {
            std::fprintf(stderr, "%s", message.c_str());
            return 1;
        }
        JackProbe probe("vortane_bench");
        const double rate = probe.sample_rate();
        const size_t loop = probe_loop_frames(probe);
        if (control) {
            for (const char* c : {"1", "2"}) {
                patch("^" + probe.name() + ":play_" + c, std::string("^vortane_sink[^:]*:playback_F") + (c[0] == '1' ? "L" : "R"), true);
                patch(std::string("^vortane_sink[^:]*:monitor_F") + (c[0] == '1' ? "L" : "R"), "^" + probe.name() + ":record_" + c, true);
            }
        } else {
            vortane::test::patch_probe_round_defaults(probe);
            if (direct) {
                for (const char* c : {"L", "R"}) {
                    const std::string play = "^" + probe.name() + ":play_" + (c[0] == 'L' ? "1" : "2");
                    const std::string input = std::string("^Vortane[^:]*:input_F") + c;
                    patch(play, std::string("^vortane_source[^:]*:input_F") + c, false);
                    patch(std::string("^vortane_source[^:]*:capture_F") + c, input, false);
                    patch(play, input, true);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up

        const vortane::test::LoopTake take = vortane::test::measure_loop(probe, 1.0, 2.0);
        if (!take.arrived) throw std::runtime_error("the noise did not come back");
        const double delay_ms = (static_cast<double>(take.delay_frames) - static_cast<double>(loop)) / rate * 1e3;
        const double reported_ms = control ? 0.0 : stream->latency() * 1e3;
        const uint32_t quantum = static_cast<uint32_t>(probe.period());

        // The tone, with a second more recorded for the delay.
        const auto tone_frames = static_cast<size_t>(seconds * rate);
        const double amplitude = 0.5;
        std::vector<float> tone(tone_frames);
        for (size_t i = 0; i < tone_frames; ++i) {
            tone[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
        }
        const uint64_t dropouts_before = health.dropouts.load();
        const size_t record_frames = tone_frames + static_cast<size_t>(rate);
        vortane::bench::WakeStalls machine;
        probe.play({tone, tone}, record_frames);
        if (!probe.wait_recorded(record_frames, std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 10000))) {
            throw std::runtime_error("the tone's recording did not finish");
        }
        const vortane::bench::WakeStalls::Counts stalls = machine.stop();
        // Judged from where it starts in the recording to its end, less
        // 50 ms at each edge for the converters' ramps.
        const auto edge = static_cast<size_t>(0.05 * rate);
        const std::vector<float> recorded = probe.recording(0, record_frames);
        size_t onset = take.delay_frames;  // the first frame past half the tone's level, if the delay moved
        for (size_t i = 0; i < recorded.size(); ++i) {
            if (std::fabs(recorded[i]) > 0.5 * amplitude) {
                onset = i;
                break;
            }
        }
        const Gaps gaps = count_gaps(recorded, onset + edge, tone_frames - 2 * edge, rate, amplitude / std::sqrt(2.0));
        if (auto* pw = dynamic_cast<vortane::PipeWireStream*>(stream.get())) {
            std::fprintf(stderr, "sound_systems: since the start %llu underflows, %llu trims of the output queue\n",
                         static_cast<unsigned long long>(pw->underflows()), static_cast<unsigned long long>(pw->trims()));
        }
        if (!control && stalls_wanted > 0) {
            const uint64_t dropouts_then = health.dropouts.load();
            for (int i = 0; i < stalls_wanted; ++i) {
                g_stall_ms = 150;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            const vortane::test::LoopTake again = vortane::test::measure_loop(probe, 1.0, 2.0);
            const double again_ms = (static_cast<double>(again.delay_frames) - static_cast<double>(loop)) / rate * 1e3;
            std::fprintf(stderr, "sound_systems: after %d stalls (%llu dropouts): delay %.1f ms, status line %.1f ms (%+.0f %%)\n",
                         stalls_wanted, static_cast<unsigned long long>(health.dropouts.load() - dropouts_then), again_ms,
                         stream->latency() * 1e3, (stream->latency() * 1e3 - again_ms) / again_ms * 100.0);
        }
        std::string reason;
        const bool running = control || stream->condition(reason) == vortane::StreamCondition::running;
        if (!control) stream->stop();

        // The rig alone has no status line to compare.
        char status[64] = "– | –";
        if (!control) std::snprintf(status, sizeof status, "%.1f | %+.0f %%", reported_ms, (reported_ms - delay_ms) / delay_ms * 100.0);
        char stalled[48] = "–";
        if (stalls.real_time) std::snprintf(stalled, sizeof stalled, "%d (%.1f ms)", stalls.late, stalls.worst_ms);
        std::printf("| %s | %s | %u | %.1f | %s | %d (%.2f s) | %llu | %s |%s\n",
                    control            ? "none (the rig's own loop)"
                    : system == "pulse" ? (direct ? "PulseAudio API (pipewire-pulse), probe into its input" : "PulseAudio API (pipewire-pulse)")
                                        : (direct ? "PipeWire API, probe into its input" : "PipeWire API"),
                    control ? "–" : frames == static_cast<unsigned long>(vortane::kLowLatencyBlock) ? "Low latency" : "default",
                    quantum, delay_ms, status, gaps.count,
                    gaps.seconds, static_cast<unsigned long long>(health.dropouts.load() - dropouts_before), stalled,
                    running ? "" : (" " + reason).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sound_systems: %s\n", e.what());
        return 1;
    }
}
