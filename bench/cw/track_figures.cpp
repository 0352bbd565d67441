// SPDX-License-Identifier: GPL-3.0-or-later
// Not a timing: how fast and how close the tone tracker puts the CW pitch on
// a tone, through the file tool's path (CW 400 band-pass, the tracker after
// it, the pitch moved through the mode control as --track does), in blocks of
// 128 samples so the pitch is read every 12.5 ms.
//
//   build/bench/track_figures [RUNS]
//
// Each run: a tone starting at a random offset within +-150 Hz of a 600 Hz
// pitch, random phase, in white Gaussian noise at the SNR in 500 Hz, for 3 s,
// drifting at 0 or 5 Hz/s. Lock time: from the start until the pitch stays
// within +-2 Hz of the tone to the end. Final error: pitch and tracked tone
// against the tone at the end. Then 60 s of noise alone per run: how often the
// pitch moved.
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

struct Run {
    double lock_s = -1.0;  // -1: never settled
    double pitch_error = 0.0;
    double tone_error = 0.0;
    int moves = 0;
};

ToolOptions options() {
    ToolOptions o;
    o.filter.choice = FilterChoice::cw_preset;
    o.filter.width = 400;
    o.filter.pitch = kPitch;
    o.track = true;
    return o;
}

// One run; a tone of amplitude `peak` (0: noise alone).
Run run_once(double snr_db, double offset, double drift, double seconds, double peak, unsigned seed) {
    const ToolOptions opts = options();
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

    Run r;
    double last_outside = 0.0;
    int32_t last_pitch = kPitch;
    for (int64_t start = 0; start < total; start += kStep) {
        for (int k = 0; k < kStep; ++k) {
            const double t = static_cast<double>(start + k) / kRate;
            phase += 2.0 * std::numbers::pi * (f0 + drift * t) / kRate;
            const double v = peak * std::sin(phase) + sigma * gauss(rng);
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
                const Run r = run_once(snr, offsets(pick), drift, 3.0, kPeak, 1000u + static_cast<unsigned>(i));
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
    int moved_runs = 0;
    int moves = 0;
    for (int i = 0; i < runs; ++i) {
        const Run r = run_once(0.0, 0.0, 0.0, 60.0, 0.0, 5000u + static_cast<unsigned>(i));
        moves += r.moves;
        if (r.moves > 0) ++moved_runs;
    }
    std::printf("\nNoise alone (the 0 dB noise level), %d runs of 60 s: the pitch moved %d times, in %d runs\n", runs,
                moves, moved_runs);
    return 0;
}
