// SPDX-License-Identifier: GPL-3.0-or-later
// Not a timing: how fast and how close the tone tracker puts the CW pitch on
// a tone, through the file tool's path (the band-pass, the tracker on its
// input, the pitch moved through the mode control as --track does), in blocks
// of 128 samples so the pitch is read every 12.5 ms.
//
//   build/bench/measure/track_figures [RUNS]
//
// 1. Each run: a tone starting at a random offset within +-150 Hz of a 600 Hz
//    pitch, random phase, in white Gaussian noise at the SNR in 500 Hz, for
//    3 s, drifting at 0 or 5 Hz/s, behind CW 400. Lock time: from the start
//    until the pitch stays within +-2 Hz of the tone to the end. Final error:
//    pitch and tracked tone against the tone at the end.
// 2. A tone 120 Hz off the pitch at 0 dB behind every CW preset, Sharp or not:
//    how many runs settle within +-2 Hz by 0.5 s.
// 3. A keyed signal (20 WPM, 5 ms ramps) on the pitch at 0 dB for 60 s, with a
//    steady carrier 10 dB louder 100..150 Hz away from 3 s on: how many runs
//    end with the pitch still on the keyed signal, and the worst error there.
// 4. 60 s of noise alone per run: how often the pitch moved.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/signal_path.h"
#include "tools/cw_listener.h"
#include "tools/filter_choice.h"

namespace {

using namespace vortane;

constexpr int kRate = 10240;
constexpr int kStep = 128;
constexpr double kPeak = 1464.0;  // -27 dBFS
constexpr int kPitch = 600;

struct Filter {
    int32_t width = 400;
    bool sharp = false;
};

// A keyer of our own: random letters, PARIS timing at 20 WPM, 5 ms raised-cosine ramps; the key's level 0..1 per sample.
std::vector<double> keying(double seconds, std::mt19937& rng) {
    static const char* const kCode[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                        ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                        "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    const int dot = kRate * 60 / 1000;
    const int ramp = kRate * 5 / 1000;
    std::vector<double> key;
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> word(3, 6);
    key.assign(static_cast<size_t>(dot * 3), 0.0);
    while (key.size() < static_cast<size_t>(seconds * kRate)) {
        for (int w = word(rng); w > 0; --w) {
            for (const char* e = kCode[letter(rng)]; *e != 0; ++e) {
                const int n = (*e == '-' ? 3 : 1) * dot;
                for (int i = 0; i < n; ++i) {
                    const double up = std::min({1.0, (i + 0.5) / ramp, (n - i - 0.5) / ramp});
                    key.push_back(0.5 - 0.5 * std::cos(std::numbers::pi * up));
                }
                key.insert(key.end(), static_cast<size_t>(dot), 0.0);
            }
            key.insert(key.end(), static_cast<size_t>(2 * dot), 0.0);
        }
        key.insert(key.end(), static_cast<size_t>(4 * dot), 0.0);
    }
    key.resize(static_cast<size_t>(seconds * kRate));
    return key;
}

struct Signal {
    double snr_db = 0.0;
    double offset = 0.0;  // from the pitch, Hz
    double drift = 0.0;   // Hz/s
    double seconds = 3.0;
    double peak = kPeak;  // 0: noise alone
    bool keyed = false;
    double carrier_offset = 0.0;  // a steady carrier 10 dB louder from 3 s on (0: none)
};

struct Run {
    double lock_s = -1.0;  // -1: never settled
    double pitch_error = 0.0;
    double tone_error = 0.0;
    int moves = 0;
};

ToolOptions options(Filter f) {
    ToolOptions o;
    o.filter.choice = FilterChoice::cw_preset;
    o.filter.width = f.width;
    o.filter.sharp = f.sharp;
    o.filter.pitch = kPitch;
    o.track = true;
    return o;
}

Run run_once(const Signal& sig, Filter filter, unsigned seed) {
    const double snr_db = sig.snr_db;
    const double offset = sig.offset;
    const double drift = sig.drift;
    const double seconds = sig.seconds;
    const double peak = sig.peak;
    const ToolOptions opts = options(filter);
    auto state = std::make_unique<ProcessingState>();
    choose_filter(opts.filter, *state);
    auto path = std::make_unique<FilterPath>(*state);
    path->cw.track = true;
    std::FILE* null = std::fopen("/dev/null", "w");
    CwListener listener(opts, *state, null);

    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double sigma = kPeak / std::sqrt(2.0) * std::sqrt(kRate / 2.0 / 500.0) / std::pow(10.0, snr_db / 20.0);
    double phase = std::uniform_real_distribution<double>(0.0, 2.0 * std::numbers::pi)(rng);
    const double f0 = kPitch + offset;
    const auto total = static_cast<int64_t>(seconds * kRate);
    const std::vector<double> key = sig.keyed ? keying(seconds, rng) : std::vector<double>(static_cast<size_t>(total), 1.0);
    double carrier_phase = 0.0;

    Run r;
    double last_outside = 0.0;
    int32_t last_pitch = kPitch;
    for (int64_t start = 0; start < total; start += kStep) {
        for (int k = 0; k < kStep && start + k < total; ++k) {
            const double t = static_cast<double>(start + k) / kRate;
            phase += 2.0 * std::numbers::pi * (f0 + drift * t) / kRate;
            double v = peak * key[static_cast<size_t>(start + k)] * std::sin(phase) + sigma * gauss(rng);
            if (sig.carrier_offset != 0.0 && t >= 3.0) {
                carrier_phase += 2.0 * std::numbers::pi * (kPitch + sig.carrier_offset) / kRate;
                v += std::sqrt(10.0) * kPeak * std::sin(carrier_phase);
            }
            path->filter_input[k] = static_cast<int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
        filter_block(*path, nullptr, kStep);
        listener.after_block(*path, false);
        const double t_end = static_cast<double>(start + kStep) / kRate;
        const double tone = f0 + drift * t_end;
        const int32_t pitch = state->cw_pitch.load();
        if (pitch != last_pitch) ++r.moves;
        last_pitch = pitch;
        if (std::abs(pitch - tone) > 2.0) last_outside = t_end;
        r.pitch_error = pitch - tone;
        r.tone_error = path->cw.tracker.locked() ? path->cw.tracker.tone_hz() - tone : NAN;
    }
    std::fclose(null);
    r.lock_s = last_outside >= seconds - 1e-9 ? -1.0 : last_outside;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    std::printf("Tone tracker, %d runs per row: start offset uniform in +-150 Hz, 3 s, CW 400 at a 600 Hz pitch\n\n",
                runs);
    std::printf("| SNR in 500 Hz | drift | settled (+-2 Hz) | lock time median | lock time worst | "
                "final pitch error, worst | final tone error, worst |\n|---|---|---|---|---|---|---|\n");
    for (const double drift : {0.0, 5.0}) {
        for (const double snr : {10.0, 0.0, -3.0}) {
            std::mt19937 pick(1234);
            std::uniform_real_distribution<double> offsets(-150.0, 150.0);
            std::vector<double> locks;
            int settled = 0;
            double worst_pitch = 0.0;
            double worst_tone = 0.0;
            for (int i = 0; i < runs; ++i) {
                const Signal sig{.snr_db = snr, .offset = offsets(pick), .drift = drift};
                const Run r = run_once(sig, Filter{}, 1000u + static_cast<unsigned>(i));
                if (r.lock_s >= 0.0) {
                    ++settled;
                    locks.push_back(r.lock_s);
                }
                worst_pitch = std::max(worst_pitch, std::abs(r.pitch_error));
                worst_tone = std::isnan(r.tone_error) ? INFINITY : std::max(worst_tone, std::abs(r.tone_error));
            }
            std::sort(locks.begin(), locks.end());
            const double median = locks.empty() ? NAN : locks[locks.size() / 2];
            const double worst = locks.empty() ? NAN : locks.back();
            std::printf("| %+.0f dB | %.0f Hz/s | %d of %d | %.2f s | %.2f s | %.1f Hz | %.2f Hz |\n", snr, drift,
                        settled, runs, median, worst, worst_pitch, worst_tone);
        }
    }

    std::printf("\nA tone 120 Hz off the pitch (either side), 0 dB, %d runs per filter: settled within +-2 Hz by "
                "0.5 s\n\n| filter | settled by 0.5 s | lock time median | lock time worst |\n|---|---|---|---|\n",
                runs);
    for (const bool sharp : {false, true}) {
        for (const int32_t width : {800, 400, 200, 100, 50}) {
            std::vector<double> locks;
            int in_time = 0;
            for (int i = 0; i < runs; ++i) {
                const Signal sig{.snr_db = 0.0, .offset = i % 2 == 0 ? 120.0 : -120.0, .seconds = 1.5};
                const Run r = run_once(sig, Filter{width, sharp}, 2000u + static_cast<unsigned>(i));
                if (r.lock_s >= 0.0) locks.push_back(r.lock_s);
                if (r.lock_s >= 0.0 && r.lock_s <= 0.5) ++in_time;
            }
            std::sort(locks.begin(), locks.end());
            std::printf("| %sCW %d | %d of %d | %.2f s | %.2f s |\n", sharp ? "Sharp " : "", width, in_time, runs,
                        locks.empty() ? NAN : locks[locks.size() / 2], locks.empty() ? NAN : locks.back());
        }
    }

    std::printf("\nA keyed signal at 0 dB on the pitch for 60 s, a carrier 10 dB louder 100..150 Hz away from 3 s, "
                "%d runs, CW 400\n\n",
                runs);
    int held = 0;
    double worst_keyed = 0.0;
    std::mt19937 pick(99);
    std::uniform_real_distribution<double> away(100.0, 150.0);
    for (int i = 0; i < runs; ++i) {
        const double carrier = (i % 2 == 0 ? 1.0 : -1.0) * away(pick);
        const Signal sig{.snr_db = 0.0, .seconds = 60.0, .keyed = true, .carrier_offset = carrier};
        const Run r = run_once(sig, Filter{}, 3000u + static_cast<unsigned>(i));
        if (std::abs(r.pitch_error) <= 10.0) ++held;
        worst_keyed = std::max(worst_keyed, std::abs(r.pitch_error));
    }
    std::printf("Pitch still on the keyed signal (within 10 Hz) at the end: %d of %d runs (worst error %.1f Hz)\n", held, runs,
                worst_keyed);

    int moved_runs = 0;
    int moves = 0;
    for (int i = 0; i < runs; ++i) {
        const Signal sig{.snr_db = 0.0, .seconds = 60.0, .peak = 0.0};
        const Run r = run_once(sig, Filter{}, 5000u + static_cast<unsigned>(i));
        moves += r.moves;
        if (r.moves > 0) ++moved_runs;
    }
    std::printf("\nNoise alone (the 0 dB noise level), %d runs of 60 s: the pitch moved %d times, in %d runs\n", runs,
                moves, moved_runs);
    return 0;
}
