// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end delay and gaps of the PulseAudio stream on Debian's own
// PulseAudio server, started privately (the tests' rig: null sinks at
// 48 kHz, vortane_feed's monitor as the default source, vortane_sink as the
// default sink).
//
// A libpulse probe of our own plays into vortane_feed, whose monitor is the
// stream's input, and records vortane_sink's monitor, the stream's output;
// the stream passes its input through. First the probe's own loop (into
// vortane_sink, its monitor back) is measured with noise bursts, then bursts
// round the stream for the delay net of that loop, then a tone in which every
// 5 ms span under 30 % of the tone's level counts as a gap, then bursts again
// to show whether the delay grew.
//
// Not a test: prints one Markdown table row. Used by bench/measure/sound_systems.sh.
//
//   pulseaudio_delay [--frames 1024|128] [--seconds 60] [--stalls N] [--none]
// --stalls N holds the block callback N times for 150 ms after the tone.
// --none measures the rig without a stream (the probe into vortane_sink).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/pulse_stream.h"
#include "audio/stream_format.h"
#include "bench/measure/pulse_probe.h"
#include "bench/measure/tone_gaps.h"
#include "bench/measure/wake_stalls.h"
#include "tests/support/pulseaudio_server.h"
#include "tests/support/signal_delay.h"

namespace {

using vortane::bench::PulseProbe;
constexpr double kRate = PulseProbe::kRate;
constexpr int kBursts = 5;

// Passes its input through; holds its thread once for stall_ms when asked,
// as a stalled computer would (the stream then loses cycles: dropouts).
std::atomic<int> g_stall_ms{0};
int pass_through(const int16_t* input, int16_t* output, unsigned long frames, void*) {
    const int ms = g_stall_ms.exchange(0);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::memcpy(output, input, frames * vortane::kStreamChannels * sizeof(int16_t));
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Lags in ms of noise bursts of 0.1 s (new noise each time), each found in
// `seconds` of recording; `on_burst` runs before each.
template <typename OnBurst>
std::vector<double> burst_lags(PulseProbe& probe, double seconds, OnBurst on_burst) {
    std::vector<double> lags;
    for (int i = 0; i < kBursts; ++i) {
        on_burst();
        const std::vector<float> burst = vortane::test::band_noise(static_cast<size_t>(0.1 * kRate), kRate, 10 + i);
        const std::vector<float> recorded = probe.play_and_record(burst, static_cast<size_t>(seconds * kRate));
        const auto lag = vortane::test::find_delay(burst, recorded);
        if (!lag) throw std::runtime_error("a noise burst did not come back");
        lags.push_back(static_cast<double>(*lag) / kRate * 1e3);
    }
    return lags;
}

std::string list(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        char item[32];
        std::snprintf(item, sizeof item, "%s%.1f", text.empty() ? "" : " ", v);
        text += item;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long frames = vortane::kStreamBlock;
    double seconds = 60.0;
    bool control = false;
    int stalls_wanted = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--none") control = true;
        if (option == "--frames" && i + 1 < argc) frames = std::strtoul(argv[++i], nullptr, 10);
        if (option == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        if (option == "--stalls" && i + 1 < argc) stalls_wanted = std::atoi(argv[++i]);
    }
    try {
        vortane::test::PulseAudioServer server;

        // The probe's own loop, with nothing else on the sink.
        double loop_ms = 0.0;
        {
            PulseProbe probe("vortane_sink", "vortane_sink.monitor");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::vector<double> lags = burst_lags(probe, 0.5, [] {});
            loop_ms = median(lags);
            std::fprintf(stderr, "pulseaudio_delay: the probe's loop %s ms\n", list(lags).c_str());
        }

        vortane::PulseStream stream;
        vortane::StreamHealth health;
        if (!control) {
            vortane::DuplexRequest request;
            request.frames = frames;
            request.callback = {pass_through, nullptr};
            request.health = &health;
            std::string message;
            if (!stream.start(request, message)) throw std::runtime_error(message);
        }
        PulseProbe probe(control ? "vortane_sink" : "vortane_feed", "vortane_sink.monitor");
        // A null sink with nothing playing into it wakes seldom: the stream's
        // first input may take most of a second. Then two seconds more for
        // the start-up to settle.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!control && health.callbacks.load() < 3) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no block went through");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));

        std::vector<double> reported;
        auto note_status = [&] { reported.push_back(stream.latency() * 1e3); };
        std::vector<double> before = burst_lags(probe, 1.5, note_status);

        // The tone, with 2.5 s more recorded for the delay.
        const auto tone_frames = static_cast<size_t>(seconds * kRate);
        const double amplitude = 0.5;
        std::vector<float> tone(tone_frames);
        for (size_t i = 0; i < tone_frames; ++i) {
            tone[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
        }
        const uint64_t dropouts_before = health.dropouts.load();
        vortane::bench::WakeStalls machine;
        const std::vector<float> recorded = probe.play_and_record(tone, tone_frames + static_cast<size_t>(2.5 * kRate));
        const vortane::bench::WakeStalls::Counts stalls = machine.stop();
        const uint64_t dropouts = health.dropouts.load() - dropouts_before;
        size_t onset = recorded.size();
        for (size_t i = 0; i < recorded.size(); ++i) {
            if (std::fabs(recorded[i]) > 0.5 * amplitude) {
                onset = i;
                break;
            }
        }
        if (onset == recorded.size()) throw std::runtime_error("the tone did not come back");
        // Less 50 ms at each edge for the converters' ramps.
        const auto edge = static_cast<size_t>(0.05 * kRate);
        const vortane::bench::Gaps gaps =
            vortane::bench::count_gaps(recorded, onset + edge, tone_frames - 2 * edge, kRate, amplitude / std::sqrt(2.0));

        // Dropouts on purpose: the block callback held for 150 ms, a second apart.
        for (int i = 0; i < stalls_wanted; ++i) {
            g_stall_ms = 150;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::vector<double> after = burst_lags(probe, 1.5, note_status);
        for (double* lags : {before.data(), after.data()}) {
            for (int i = 0; i < kBursts; ++i) lags[i] -= loop_ms;
        }
        std::string reason;
        const bool running = control || stream.condition(reason) == vortane::StreamCondition::running;
        std::fprintf(stderr,
                     "pulseaudio_delay: net delay before the tone %s ms, after it %s ms; status line %s ms; "
                     "stream: %llu frames of input dropped, %llu underflows; probe: %llu underflows, %llu overflows\n",
                     list(before).c_str(), list(after).c_str(), list(reported).c_str(),
                     static_cast<unsigned long long>(stream.input_dropped()),
                     static_cast<unsigned long long>(stream.underflows()),
                     static_cast<unsigned long long>(probe.underflows()),
                     static_cast<unsigned long long>(probe.overflows()));
        stream.stop();

        std::vector<double> all = before;
        all.insert(all.end(), after.begin(), after.end());
        const double delay = median(all);
        const auto [low, high] = std::minmax_element(all.begin(), all.end());
        // The status line against the delay burst by burst: the median of
        // the differences and the widest.
        std::vector<double> off;
        for (size_t i = 0; !control && i < all.size(); ++i) off.push_back((reported[i] - all[i]) / all[i] * 100.0);
        const double status = control ? 0.0 : median(reported);
        const double off_median = control ? 0.0 : median(off);
        const double off_widest = control ? 0.0 : *std::max_element(off.begin(), off.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        });
        char compared[96] = "– | –";  // the probe alone has no status line
        if (!control) {
            std::snprintf(compared, sizeof compared, "%.1f | %+.0f %% (widest %+.0f %%)", status, off_median, off_widest);
        }
        char stalled[48] = "–";
        if (stalls.real_time) std::snprintf(stalled, sizeof stalled, "%d (%.1f ms)", stalls.late, stalls.worst_ms);
        std::printf("| %s | %s | – | %.1f (%.1f to %.1f) | %s | %d (%.2f s) | %llu | %s |%s\n",
                    control ? "none (the libpulse probe's loop on PulseAudio 16.1)" : "PulseAudio API (PulseAudio 16.1)",
                    control                                                            ? "–"
                    : frames == static_cast<unsigned long>(vortane::kLowLatencyBlock) ? "Low latency"
                                                                                       : "default",
                    delay,
                    *low, *high, compared, gaps.count, gaps.seconds,
                    static_cast<unsigned long long>(dropouts), stalled, running ? "" : (" " + reason).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pulseaudio_delay: %s\n", e.what());
        return 1;
    }
}
