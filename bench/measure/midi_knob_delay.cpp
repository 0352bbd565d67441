// SPDX-License-Identifier: GPL-3.0-or-later
// From a MIDI knob's turn to the first block filtered with the new value.
//
// A private jackd (dummy backend) clocks the program's own JACK stream; a
// controller client of the measurement's own sends the knob (controller 7,
// mapped to Vol) over a real JACK MIDI connection into the receiver's MIDI
// input. The window's way of applying it is kept: the queue is drained every
// 5 ms (the MIDI box's timer) and the value set through the model.
//
// The block callback is wrapped: it feeds a steady tone as the input and
// notes, for each block, when it ended and its output level. A turn alternates
// between -40 dB and 0 dB, so the first block filtered with the new value is
// the first whose level moved by more than 3 dB (the volume glides over about
// 10 ms, so that block holds the start of the glide); the delay is from the
// moment the controller's JACK cycle wrote the message to the end of that
// block. Median and 99th percentile over the turns, per block size; beside
// them the median delay until the model held the new value.
//
// Not a test: prints a table. Needs jackd (package jackd2).
// Usage: midi_knob_delay [TURNS]   (default 200)
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/jack_stream.h"
#include "audio/stream_format.h"
#include "receiver/engine.h"
#include "receiver/midi_control.h"
#include "receiver/receiver.h"
#include "tests/support/jack_midi_sender.h"
#include "tests/support/jack_server.h"
#include "tests/support/recording_view.h"

namespace vortane {
namespace {

using namespace std::chrono_literals;
constexpr double kPi = 3.14159265358979323846;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Around the program's block callback, on the audio thread: preallocated,
// atomics only.
struct BlockWatch {
    static constexpr size_t kMaxFrames = 8192;
    static constexpr size_t kRecords = 1 << 16;

    BlockCallback inner;
    std::vector<int16_t> input = std::vector<int16_t>(kMaxFrames * kStreamChannels);
    double phase = 0;
    std::array<int64_t, kRecords> ended{};
    std::array<float, kRecords> level_db{};
    std::atomic<size_t> count{0};

    static int process(const int16_t*, int16_t* output, unsigned long frames, void* self) {
        auto* w = static_cast<BlockWatch*>(self);
        const size_t n = std::min<size_t>(frames, kMaxFrames);
        for (size_t k = 0; k < n; ++k) {
            const auto s = static_cast<int16_t>(3000 * std::sin(w->phase));
            w->phase += 2 * kPi * 600.0 / kSampleRate;
            if (w->phase > 2 * kPi) w->phase -= 2 * kPi;
            for (int c = 0; c < kStreamChannels; ++c) w->input[k * kStreamChannels + c] = s;
        }
        const int result = w->inner.process(w->input.data(), output, frames, w->inner.context);
        double e = 0;
        for (size_t k = 0; k < n * kStreamChannels; ++k) e += double(output[k]) * output[k];
        const size_t i = w->count.load(std::memory_order_relaxed);
        if (i < kRecords) {
            w->level_db[i] = static_cast<float>(10 * std::log10(e / double(n * kStreamChannels) + 1e-9));
            w->ended[i] = now_ns();
            w->count.store(i + 1, std::memory_order_release);
        }
        return result;
    }
};

struct Figures {
    std::vector<double> delay_ms;
    std::vector<double> applied_ms;
    int missed = 0;
    unsigned long long dropouts = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

Figures measure(bool low_latency, int turns, const std::string& mapping_file) {
    Figures f;
    test::JackMidiSender knob("knob");
    Receiver model;
    MidiControl midi(model, MidiSystem::jack);
    midi.keep_in(mapping_file);
    model.set_text(Option::midi_port, "knob");
    if (!midi.input().is_open()) throw std::runtime_error(midi.status());
    if (!knob.wait_connected()) throw std::runtime_error("the controller's connection did not take effect");

    auto watch = std::make_unique<BlockWatch>();
    Engine& engine = model.engine();
    watch->inner = engine.audio.callback;
    engine.audio.callback = BlockCallback{&BlockWatch::process, watch.get()};
    test::RecordingView view;
    model.list_devices(view);
    view.select("system", "system");
    model.set(Option::low_latency, low_latency ? 1 : 0);
    model.start(view);
    if (!model.running()) throw std::runtime_error("Start failed");
    std::this_thread::sleep_for(500ms);

    // Between turns: two blocks and the glide, so each turn starts from a
    // settled level, plus a random part, so turns fall anywhere in a block.
    const int block_ms = (low_latency ? kSmallBlock : kBlockLength) * 1000 / kSampleRate;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap_ms(2 * block_ms + 30, 2 * block_ms + 130);
    bool loud = false;
    // Settle at -40 dB first.
    knob.send(0xB0, 7, 0);
    for (int i = 0; i < 100; ++i) {
        midi.poll();
        std::this_thread::sleep_for(5ms);
    }
    for (int turn = 0; turn < turns; ++turn) {
        loud = !loud;
        const uint64_t before = knob.written();
        const size_t blocks_before = watch->count.load(std::memory_order_acquire);
        const float old_db = watch->level_db[blocks_before - 1];
        knob.send(0xB0, 7, loud ? 85 : 0);  // 85: 0 dB, 0: -40 dB
        // As the MIDI box does: drain every 5 ms.
        const auto give_up = std::chrono::steady_clock::now() + 2s;
        int64_t sent_ns = 0;
        bool found = false;
        bool applied = false;
        const int32_t want_db = loud ? 0 : -40;
        size_t seen = blocks_before;
        while (!found && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
            midi.poll();
            if (sent_ns == 0 && knob.written() > before) sent_ns = knob.last_written_ns();
            if (!applied && sent_ns != 0 && model.value(Option::volume) == want_db) {
                applied = true;
                f.applied_ms.push_back(double(now_ns() - sent_ns) / 1e6);
            }
            const size_t now_count = watch->count.load(std::memory_order_acquire);
            for (; seen < now_count && !found; ++seen) {
                if (std::abs(watch->level_db[seen] - old_db) > 3 && sent_ns != 0) {
                    f.delay_ms.push_back(double(watch->ended[seen] - sent_ns) / 1e6);
                    found = true;
                }
            }
        }
        if (!found) ++f.missed;
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
    }
    f.dropouts = engine.audio.health.dropouts.load();
    model.stop(view);
    return f;
}

}  // namespace
}  // namespace vortane

int main(int argc, char** argv) {
    using namespace vortane;
    const int turns = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vortane-midi-delay-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string mapping = (dir / "midi.conf").string();
    std::ofstream(mapping) << "cc 1/7 volume absolute\n";

    std::printf("JACK dummy backend; Vol on controller 7, turned %d times between -40 and 0 dB; the queue\n"
                "drained every 5 ms as the window does. From the controller's JACK cycle writing the message\n"
                "to the end of the first block filtered with the new value.\n\n",
                turns);
    std::printf("| Rate | Period | Blocks | Median | 99th percentile | Longest | In the model (median) | Missed | "
                "Dropouts |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
    const struct {
        int rate, period;
    } servers[] = {{10240, 128}, {48000, 256}};
    int status = 0;
    for (const auto& s : servers) {
        try {
            test::JackServerOptions options;
            options.sample_rate = s.rate;
            options.period = s.period;
            test::JackServer server(options);
            prepare_audio_environment();
            for (const bool low : {false, true}) {
                const Figures f = measure(low, turns, mapping);
                std::printf("| %d | %d | %s | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %d | %llu |\n", s.rate, s.period,
                            low ? "Low latency" : "1024 frames", percentile(f.delay_ms, 0.5),
                            percentile(f.delay_ms, 0.99), percentile(f.delay_ms, 1.0), percentile(f.applied_ms, 0.5),
                            f.missed, f.dropouts);
                std::fflush(stdout);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "midi_knob_delay: %s\n", e.what());
            status = 1;
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
