// SPDX-License-Identifier: GPL-3.0-or-later
// What NR2's short frame (Low latency: 64 samples, 6.25 ms) costs against its
// usual one (128 samples, 12.5 ms), at the suppression levels 10, 20 and 30 dB:
//  - bursts: an 800 Hz tone, 0.3 s on and 0.3 s off, in white noise 18 dB
//    under it; the noise left in the gaps and the tone in the bursts, each
//    out against in;
//  - speech: espeak-ng's sentence in white noise 10 dB under its RMS; the
//    speech-to-noise ratio (the level where the speech sounds against the
//    level in its pauses) out against in: the SNR gain.
// Blocks of 128 samples, as Low latency runs them.
//
// Not a test: prints a Markdown table. Needs espeak-ng and sox.
//   nr2_frames
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/spectral_noise_reduction.h"

namespace {

using Signal = std::vector<double>;
constexpr double kRate = 10240.0;

Signal white_noise(size_t n, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, sigma);
    Signal s(n);
    for (double& v : s) v = d(rng);
    return s;
}

// espeak-ng's sentence at 10240 Hz, 16-bit scale, RMS 3000.
Signal speech() {
    FILE* p = popen("espeak-ng --stdout 'The quick brown fox jumps over the lazy dog. Please copy my report, five "
                    "nine, and the weather here is sunny with a light wind from the west.' | "
                    "sox -D -t wav - -t raw -r 10240 -e signed -b 16 -c 1 -",
                    "r");
    if (p == nullptr) throw std::runtime_error("cannot run espeak-ng");
    Signal s;
    int16_t v = 0;
    while (std::fread(&v, sizeof v, 1, p) == 1) s.push_back(v);
    if (pclose(p) != 0 || s.empty()) throw std::runtime_error("espeak-ng or sox failed");
    double sum = 0.0;
    for (double x : s) sum += x * x;
    const double g = 3000.0 / std::sqrt(sum / static_cast<double>(s.size()));
    for (double& x : s) x *= g;
    return s;
}

Signal run(const Signal& in, bool short_frames, int32_t suppress_db) {
    vortane::SpectralNoiseReduction nr2;
    nr2.set_short_frames(short_frames);
    nr2.set_suppress_db(suppress_db);
    nr2.set_enabled(true);
    nr2.reset();
    Signal out = in;
    for (size_t at = 0; at + 128 <= out.size(); at += 128) nr2.process(out.data() + at, 128);
    return out;
}

double power(const Signal& s, size_t from, size_t n) {
    double sum = 0.0;
    for (size_t i = from; i < from + n && i < s.size(); ++i) sum += s[i] * s[i];
    return sum / static_cast<double>(n);
}

double db(double power_ratio) { return 10.0 * std::log10(power_ratio); }

struct Bursts {
    double noise_db, tone_db;
};

Bursts bursts(bool short_frames, int32_t suppress_db) {
    const size_t n = 6144 * 10;
    Signal clean(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        if (i % 6144 < 3072) clean[i] = 8000.0 * std::sin(2.0 * 3.14159265358979323846 * 800.0 * i / kRate);
    }
    const Signal noise = white_noise(n, 1000.0, 5);
    Signal in(n);
    for (size_t i = 0; i < n; ++i) in[i] = clean[i] + noise[i];
    const Signal out = run(in, short_frames, suppress_db);
    const auto d = static_cast<size_t>(short_frames ? vortane::SpectralNoiseReduction::kShortFrame
                                                    : vortane::SpectralNoiseReduction::kFrame);
    double noise_ratio = 0.0, tone_ratio = 0.0;
    for (size_t p = 4; p < 10; ++p) {
        const size_t burst = p * 6144 + 512, gap = p * 6144 + 3072 + 512;
        noise_ratio += power(out, gap + d, 2048) / power(in, gap, 2048) / 6.0;
        tone_ratio += power(out, burst + d, 2048) / power(in, burst, 2048) / 6.0;
    }
    return {db(noise_ratio), db(tone_ratio)};
}

// The power of s in the speech's sounding frames (20 ms frames of the clean
// speech in its loudest half) against its power in the pauses (frames of the
// clean speech 40 dB under its mean power), in dB.
double speech_snr_db(const Signal& clean, const Signal& s, size_t delay) {
    constexpr size_t kFrame = 205;  // 20 ms
    std::vector<double> frame_power;
    for (size_t at = 0; at + kFrame <= clean.size(); at += kFrame) frame_power.push_back(power(clean, at, kFrame));
    std::vector<double> sorted = frame_power;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double mean = 0.0;
    for (double p : frame_power) mean += p / static_cast<double>(frame_power.size());
    double loud = 0.0, quiet = 0.0;
    int n_loud = 0, n_quiet = 0;
    for (size_t f = 0; f < frame_power.size(); ++f) {
        const double p = power(s, f * kFrame + delay, kFrame);
        if (frame_power[f] >= median && frame_power[f] > 0.01 * mean) {
            loud += p;
            ++n_loud;
        } else if (frame_power[f] < 1e-4 * mean) {
            quiet += p;
            ++n_quiet;
        }
    }
    if (n_loud == 0 || n_quiet == 0) throw std::runtime_error("no sounding frames or no pauses");
    return db((loud / n_loud) / (quiet / n_quiet));
}

}  // namespace

int main() {
    try {
        Signal clean = speech();
        // A second of silence first, so the noise estimate has settled by the first word.
        clean.insert(clean.begin(), 10240, 0.0);
        const Signal noise = white_noise(clean.size(), 3000.0 / std::pow(10.0, 10.0 / 20.0), 7);
        Signal noisy(clean.size());
        for (size_t i = 0; i < clean.size(); ++i) noisy[i] = clean[i] + noise[i];
        const double snr_in = speech_snr_db(clean, noisy, 0);

        std::printf("| frame | suppression | bursts: noise in the gaps | bursts: tone | speech: SNR gain |\n");
        std::printf("|---|---:|---:|---:|---:|\n");
        for (int32_t suppress : {10, 20, 30}) {
            for (bool short_frames : {false, true}) {
                const Bursts b = bursts(short_frames, suppress);
                const size_t d = short_frames ? vortane::SpectralNoiseReduction::kShortFrame
                                              : vortane::SpectralNoiseReduction::kFrame;
                const double gain = speech_snr_db(clean, run(noisy, short_frames, suppress), d) - snr_in;
                std::printf("| %s | %d dB | %+.1f dB | %+.1f dB | %+.1f dB |\n",
                            short_frames ? "64 (6.25 ms)" : "128 (12.5 ms)", suppress, b.noise_db, b.tone_db, gain);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nr2_frames: %s\n", e.what());
        return 1;
    }
}
