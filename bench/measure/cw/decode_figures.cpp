// SPDX-License-Identifier: GPL-3.0-or-later
// Not a timing: what the Morse decoder prints, through the file tool's path
// (CW 400 band-pass at the pitch, the stages, the decoder, the text as
// --decode prints it), on our own keyer's Morse in white Gaussian noise. SNR:
// key-down power against the noise in 500 Hz.
//
//   build/bench/measure/decode_figures [RUNS] [SECTIONS] [NOISE_MINUTES]
//
// SECTIONS: letters of the parts to run (default "fcnt").
// 1. First character: RUNS transmissions of random call-sign-like words at
//    0 dB and 20 WPM, each after 1.5 s of noise: how often the first
//    character printed is the first character sent.
// c. Character error rate (edit distance / length) of a 20 WPM random text
//    against SNR, and characters printed / sent.
// n. Characters printed on noise alone: steady; stepping up and down by 10 dB
//    every 5 s; bursts (10-100 ms, 10-20 dB up, about two a second); a slow
//    20 dB swing (period 20 s). NOISE_MINUTES each (default 10).
// t. Track engaging: a transmission at +10 dB 120 Hz above the pitch with Track
//    on from the start: the error rate of the text and what was printed. Then
//    a retune: Track on a tone 120 Hz above the pitch that keys while Track
//    already holds a steady tone at the pitch (the tracker steps over).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/measure/cw/keyer.h"
#include "engine/signal_path.h"
#include "tools/cw_listener.h"
#include "tools/filter_choice.h"

namespace {

using namespace vortane;

constexpr int kRate = 10240;
constexpr int kStep = 1024;
constexpr double kPeak = 1464.0;  // -27 dBFS
constexpr int kPitch = 700;

struct Input {
    std::vector<double> key;   // key level per sample (the tone's envelope)
    double tone_hz = kPitch;
    double snr_db = 0.0;
    bool track = false;
    std::vector<double> noise_gain;  // per sample, empty: 1
    double carrier_seconds = 0.0;    // a steady tone at the pitch first (with Track: 120 Hz below the keyed tone)
};

// Runs the input through the path with --decode (and --track when asked); returns the printed text.
std::string decode(const Input& in, unsigned seed) {
    ToolOptions opts;
    opts.filter.choice = FilterChoice::cw_preset;
    opts.filter.width = 400;
    opts.filter.pitch = in.track ? kPitch - 120 : kPitch;
    opts.decode = true;
    opts.track = in.track;
    auto state = std::make_unique<ProcessingState>();
    choose_filter(opts.filter, *state);
    auto path = std::make_unique<FilterPath>(*state);
    path->cw.decode = true;
    path->cw.track = in.track;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* text = open_memstream(&buffer, &size);
    {
        CwListener listener(opts, *state, text);
        std::mt19937 rng(seed);
        std::normal_distribution<double> gauss(0.0, 1.0);
        const double sigma = kPeak / std::sqrt(2.0) * std::sqrt(kRate / 2.0 / 500.0) / std::pow(10.0, in.snr_db / 20.0);
        double phase = std::uniform_real_distribution<double>(0.0, 2.0 * std::numbers::pi)(rng);
        const auto total = static_cast<int64_t>(in.key.size());
        for (int64_t start = 0; start < total; start += kStep) {
            const int n = static_cast<int>(std::min<int64_t>(kStep, total - start));
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<size_t>(start + k);
                phase += 2.0 * std::numbers::pi * in.tone_hz / kRate;
                const double g = in.noise_gain.empty() ? 1.0 : in.noise_gain[i];
                double v = kPeak * in.key[i] * std::sin(phase) + g * sigma * gauss(rng);
                if (static_cast<double>(start + k) < in.carrier_seconds * kRate) {
                    v += kPeak * std::sin(2.0 * std::numbers::pi * opts.filter.pitch * static_cast<double>(start + k) / kRate);
                }
                path->filter_input[k] = static_cast<int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
            }
            filter_block(*path, nullptr, n);
            listener.after_block(*path, start + n >= total);
        }
    }
    std::fclose(text);
    std::string out(buffer, size);
    std::free(buffer);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string random_words(std::mt19937& rng, int words) {
    std::uniform_int_distribution<int> letter(0, 35);
    std::uniform_int_distribution<int> length(2, 6);
    std::string text;
    for (int w = 0; w < words; ++w) {
        if (w > 0) text += ' ';
        for (int n = length(rng); n > 0; --n) {
            const int c = letter(rng);
            text += static_cast<char>(c < 26 ? 'A' + c : '0' + (c - 26));
        }
    }
    return text;
}

void silence(std::vector<double>& key, double seconds) {
    key.insert(key.end(), static_cast<size_t>(seconds * kRate), 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::string sections = argc > 2 ? argv[2] : "fcnt";
    const double minutes = argc > 3 ? std::atof(argv[3]) : 10.0;
    const auto want = [&](char c) { return sections.find(c) != std::string::npos; };

    if (want('f')) {
        for (const double wpm : {20.0, 30.0}) {
            int right = 0;
            int nothing = 0;
            std::mt19937 rng(7);
            for (int i = 0; i < runs; ++i) {
                const std::string text = random_words(rng, 3);
                Input in;
                silence(in.key, 1.5);
                bench::key_text(in.key, text, wpm);
                silence(in.key, 1.0);
                const std::string out = decode(in, 100u + static_cast<unsigned>(i));
                const size_t first = out.find_first_not_of(' ');
                if (first == std::string::npos) ++nothing;
                if (first != std::string::npos && out[first] == text[0]) ++right;
                else if (std::getenv("DECODE_SHOW") != nullptr) std::printf("  sent %s  printed %s\n", text.c_str(), out.c_str());
            }
            std::printf("First character at 0 dB, %.0f WPM: right in %d of %d transmissions (nothing printed: %d)\n",
                        wpm, right, runs, nothing);
        }
    }

    if (want('c')) {
        const int n = std::max(1, runs / 10);
        std::printf("\nCharacter error rate, 20 WPM, %d runs of 12 random words per SNR\n\n| SNR | CER | printed / sent |\n"
                    "|---|---|---|\n",
                    n);
        for (const double snr : {6.0, 3.0, 2.0, 1.0, 0.0, -1.0, -2.0, -3.0, -6.0, -9.0}) {
            int errors = 0;
            int sent = 0;
            int printed = 0;
            std::mt19937 rng(11);
            for (int i = 0; i < n; ++i) {
                const std::string text = random_words(rng, 12);
                Input in;
                in.snr_db = snr;
                silence(in.key, 1.0);
                bench::key_text(in.key, text, 20.0);
                silence(in.key, 1.0);
                const std::string out = decode(in, 200u + static_cast<unsigned>(i));
                errors += bench::edit_distance(out, text);
                sent += static_cast<int>(text.size());
                printed += static_cast<int>(out.size());
            }
            std::printf("| %+.0f dB | %.1f %% | %d / %d |\n", snr, 100.0 * errors / sent, printed, sent);
        }
    }

    if (want('n')) {
        std::printf("\nNoise alone, %.0f minutes each:\n\n", minutes);
        const char* const names[] = {"steady", "steps of 10 dB every 5 s", "bursts 10-20 dB up", "20 dB slow swing"};
        int all = 0;
        for (int kind = 0; kind < 4; ++kind) {
            Input in;
            silence(in.key, minutes * 60.0);
            in.noise_gain.assign(in.key.size(), 1.0);
            std::mt19937 rng(500u + static_cast<unsigned>(kind));
            if (kind == 1) {
                for (size_t k = 0; k < in.key.size(); ++k) in.noise_gain[k] = (k / (5 * kRate)) % 2 == 0 ? 1.0 : std::sqrt(10.0);
            } else if (kind == 2) {
                std::uniform_real_distribution<double> u(0.0, 1.0);
                for (size_t k = 0; k < in.key.size();) {
                    k += static_cast<size_t>(u(rng) * kRate);  // about two a second
                    const auto len = static_cast<size_t>((0.01 + 0.09 * u(rng)) * kRate);
                    const double g = std::pow(10.0, (10.0 + 10.0 * u(rng)) / 20.0);
                    for (size_t j = k; j < std::min(in.key.size(), k + len); ++j) in.noise_gain[j] = g;
                    k += len;
                }
            } else if (kind == 3) {
                for (size_t k = 0; k < in.key.size(); ++k) {
                    const double db = -10.0 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / (20.0 * kRate)));
                    in.noise_gain[k] = std::pow(10.0, db / 20.0);
                }
            }
            const std::string out = decode(in, 300u + static_cast<unsigned>(kind));
            int chars = 0;
            for (char c : out) chars += c != ' ' ? 1 : 0;
            all += kind > 0 ? chars : 0;
            std::printf("  %-26s %d characters%s%s\n", names[kind], chars, chars > 0 ? ": " : "", out.substr(0, 60).c_str());
        }
        std::printf("  changing noise in all: %d characters\n", all);
    }

    if (want('t')) {
        for (const bool carrier_first : {false, true}) {
            std::printf("\n%s, +10 dB, 20 WPM:\n\n", carrier_first
                                                         ? "Retune: Track steps from a steady tone at the pitch to a keyed signal 120 Hz above"
                                                         : "Track engaging on a signal 120 Hz above the pitch");
            int errors = 0;
            int sent = 0;
            std::mt19937 rng(13);
            for (int i = 0; i < std::max(1, runs / 10); ++i) {
                const std::string text = random_words(rng, 8);
                Input in;
                in.snr_db = 10.0;
                in.track = true;
                if (carrier_first) {
                    // A tone at the pitch for 3 s (Track holds it; the decoder sees a long mark), then the keyed signal.
                    in.carrier_seconds = 3.0;
                    silence(in.key, 3.5);
                }
                bench::key_text(in.key, text, 20.0);
                silence(in.key, 1.0);
                const std::string out = decode(in, 400u + static_cast<unsigned>(i));
                errors += bench::edit_distance(out, text);
                sent += static_cast<int>(text.size());
                if (i < 3) std::printf("  sent    %s\n  printed %s\n", text.c_str(), out.c_str());
            }
            std::printf("  CER %.1f %%\n", 100.0 * errors / sent);
        }
    }
    return 0;
}
