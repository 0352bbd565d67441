// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/skimmer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace vortane {

namespace {

constexpr double kBinHz = static_cast<double>(Skimmer::kRate) / 2048;
constexpr double kPeakRatio = 10.0;      // a peak's power against the mean noise power of a bin
// A peak much weaker than another near it, in the same analysis, is taken
// for that one's sidelobe or keying sideband (hard keying spreads clicks
// a hundred hertz and more either side): 15 dB within 60 Hz, 25 dB within 200 Hz.
constexpr double kShadowNear = 30.0;
constexpr int32_t kNearBins = 12;
constexpr double kShadowFar = 316.0;
constexpr int32_t kFarBins = 40;
constexpr double kFollowHz = 8.0;        // a peak this near a signal is that signal (a neighbour's sidebands lie farther)
constexpr double kTooCloseHz = 50.0;     // nearer than this to a signal, a peak is not another one
constexpr double kCandidateHz = 8.0;     // a peak this near a candidate is the same again
constexpr int32_t kHitsToFind = 3;
constexpr int32_t kCandidateLife = 10;   // analyses (1 s)
constexpr int32_t kDropAnalyses = 80;    // 8 s unseen
constexpr double kPitchFollow = 0.1;     // per analysis, toward the measured peak
constexpr int32_t kStretchGap = 3 * Skimmer::kRate;  // a stretch ends after 3 s without a character
constexpr double kNoisePower = 1e-3;     // the least noise power of a bin taken (digital silence)
constexpr double kMaxWpm = 45.0;         // faster is the timing's clamp on blips, not a sender

}  // namespace

Skimmer::Skimmer() {
    fft_in_ = static_cast<double*>(fftw_malloc(sizeof(double) * kWindow));
    fft_out_ = fftw_malloc(sizeof(fftw_complex) * (kWindow / 2 + 1));
    if (fft_in_ == nullptr || fft_out_ == nullptr) {
        fftw_free(fft_in_);
        fftw_free(fft_out_);
        throw std::bad_alloc();
    }
    // Planned here, never on the thread that processes (the planner allocates).
    plan_ = fftw_plan_dft_r2c_1d(kWindow, fft_in_, static_cast<fftw_complex*>(fft_out_), FFTW_ESTIMATE);
    if (plan_ == nullptr) {
        fftw_free(fft_in_);
        fftw_free(fft_out_);
        throw std::bad_alloc();
    }
    for (int32_t i = 0; i < kWindow; ++i) {
        window_[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kWindow);
    }
}

Skimmer::~Skimmer() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(fft_in_);
    fftw_free(fft_out_);
}

int32_t Skimmer::signal_count() const {
    return static_cast<int32_t>(std::count_if(signals_.begin(), signals_.end(), [](const Signal& s) { return s.active; }));
}

void Skimmer::process(const int32_t* samples, int32_t count) {
    while (count > 0) {
        // Chunks end where an analysis is due, so a new signal's channel
        // starts exactly at the audio the finder has seen.
        const int32_t n = std::min(count, kHop - since_analysis_);
        for (int32_t k = 0; k < n; ++k) chunk_[static_cast<size_t>(k)] = samples[k];
        run_chunk(chunk_.data(), n);
        samples += n;
        count -= n;
    }
}

void Skimmer::run_chunk(const double* samples, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        history_[static_cast<size_t>((samples_ + k) % kHistory)] = samples[k];
    }
    samples_ += count;
    for (Signal& s : signals_) {
        if (s.active) feed(s, samples, count);
    }
    since_analysis_ += count;
    if (since_analysis_ == kHop) {
        since_analysis_ = 0;
        if (samples_ >= kWindow) analyse();
    }
}

void Skimmer::analyse() {
    for (int32_t i = 0; i < kWindow; ++i) {
        const auto at = static_cast<size_t>((samples_ - kWindow + i) % kHistory);
        fft_in_[i] = history_[at] * window_[static_cast<size_t>(i)];
    }
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(fft_out_);
    for (int32_t b = kLowBin; b <= kHighBin; ++b) {
        power_[static_cast<size_t>(b - kLowBin)] = out[b][0] * out[b][0] + out[b][1] * out[b][1];
    }
    sorted_ = power_;
    auto mid = sorted_.begin() + kBins / 2;
    std::nth_element(sorted_.begin(), mid, sorted_.end());
    // The median of exponentially distributed powers is ln 2 of their mean.
    const double noise = std::max(*mid / std::numbers::ln2, kNoisePower);
    // A Hann window passes 3/8 of the window's length in noise power.
    noise_variance_ = noise * 8.0 / (3.0 * kWindow);

    for (Signal& s : signals_) {
        if (s.active) ++s.unseen;
    }
    for (Candidate& c : candidates_) {
        if (c.hits > 0 && ++c.age > kCandidateLife) c.hits = 0;
    }
    int32_t peak_count = 0;
    for (int32_t i = 1; i + 1 < kBins; ++i) {
        const double p = power_[static_cast<size_t>(i)];
        if (p <= kPeakRatio * noise) continue;
        if (!(p > power_[static_cast<size_t>(i - 1)] && p >= power_[static_cast<size_t>(i + 1)])) continue;
        bool shadowed = false;
        for (int32_t j = std::max(0, i - kFarBins); j <= std::min(kBins - 1, i + kFarBins); ++j) {
            const int32_t d = std::abs(j - i);
            const double ratio = d <= kNearBins ? kShadowNear : kShadowFar;
            if (d > 2 && power_[static_cast<size_t>(j)] > ratio * p) shadowed = true;
        }
        if (shadowed) continue;
        // The peak's frequency from a parabola through the log powers around it.
        const double a = std::log(std::max(power_[static_cast<size_t>(i - 1)], kNoisePower));
        const double b = std::log(p);
        const double c = std::log(std::max(power_[static_cast<size_t>(i + 1)], kNoisePower));
        const double curve = a - 2.0 * b + c;
        const double offset = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        if (peak_count < kMaxPeaks) peaks_[static_cast<size_t>(peak_count++)] = {(i + kLowBin + offset) * kBinHz, p};
    }
    // Strongest first: a signal is taken before the keying sidebands beside it.
    std::sort(peaks_.begin(), peaks_.begin() + peak_count, [](const Peak& x, const Peak& y) { return x.power > y.power; });
    for (int32_t k = 0; k < peak_count; ++k) found(peaks_[static_cast<size_t>(k)].hz);
    for (Signal& s : signals_) {
        if (s.active && s.unseen > kDropAnalyses) drop(s);
    }
}

void Skimmer::found(double hz) {
    Signal* nearest = nullptr;
    double distance = kTooCloseHz;
    for (Signal& s : signals_) {
        const double d = std::abs(s.channel.pitch() - hz);
        if (s.active && d < distance) {
            nearest = &s;
            distance = d;
        }
    }
    if (nearest != nullptr) {
        if (distance < kFollowHz) {
            nearest->unseen = 0;
            nearest->channel.set_pitch(nearest->channel.pitch() + kPitchFollow * (hz - nearest->channel.pitch()));
        }
        return;
    }
    Candidate* same = nullptr;
    Candidate* free = nullptr;
    for (Candidate& c : candidates_) {
        if (c.hits == 0) {
            if (free == nullptr) free = &c;
        } else if (std::abs(c.hz - hz) < kCandidateHz) {
            same = &c;
        }
    }
    if (same == nullptr) {
        if (free != nullptr) *free = Candidate{hz, 1, 0};
        return;
    }
    same->hz += (hz - same->hz) / (same->hits + 1);
    ++same->hits;
    same->age = 0;
    if (same->hits < kHitsToFind) return;
    for (Signal& s : signals_) {
        if (!s.active) {
            start_signal(s, same->hz);
            break;
        }
    }
    // The candidates beside it are its sidebands.
    for (Candidate& c : candidates_) {
        if (std::abs(c.hz - same->hz) < kTooCloseHz) c.hits = 0;
    }
}

void Skimmer::start_signal(Signal& s, double hz) {
    s.active = true;
    s.channel.start(hz);
    s.unseen = 0;
    s.quiet = 0;
    s.length = 0;
    // Start on the audio of the last seconds, so the characters that led to
    // the find are decoded too.
    const int64_t from = std::max<int64_t>(0, samples_ - kReplay);
    s.clock = from;
    int64_t at = from;
    while (at < samples_) {
        const auto start = static_cast<int32_t>(at % kHistory);
        const auto n = static_cast<int32_t>(std::min<int64_t>({samples_ - at, SkimChannel::kMaxChunk, kHistory - start}));
        feed(s, history_.data() + start, n);
        at += n;
    }
}

void Skimmer::feed(Signal& s, const double* samples, int32_t count) {
    s.channel.process(samples, count);
    s.clock += count;
    s.quiet += count;
    collect(s);
    if (s.length > 0 && s.quiet > kStretchGap) flush(s);
}

void Skimmer::collect(Signal& s) {
    char c = 0;
    while (s.channel.take(c)) {
        if (c == ' ') {
            if (s.length > 0 && s.line.text[static_cast<size_t>(s.length - 1)] != ' ') {
                s.line.text[static_cast<size_t>(s.length++)] = ' ';
            }
        } else {
            if (s.length == 0) s.line.seconds = static_cast<double>(s.clock) / kRate;
            if (s.length > 0 && s.line.text[static_cast<size_t>(s.length - 1)] == ' ') {
                s.word_wpm = s.line.wpm;  // as the words before this one left them
                s.word_top = s.top_power;
            }
            s.line.text[static_cast<size_t>(s.length++)] = c;
            // Speed and level as they were while the text came (they drift in the silence after).
            s.line.wpm = s.channel.wpm();
            s.top_power = s.channel.top_power();
            s.quiet = 0;
        }
        if (s.length >= SkimLine::kMaxText) flush(s);
    }
}

// Characters of dots alone: what the clicks of a neighbour's key edges
// decode as, leaking into a channel where no signal keys.
namespace {
bool dots_only(char c) { return c == 'E' || c == 'I' || c == 'S' || c == 'H' || c == '5' || c == ' '; }
}  // namespace

void Skimmer::flush(Signal& s) {
    while (s.length > 0 && s.line.text[static_cast<size_t>(s.length - 1)] == ' ') --s.length;
    // A lone E or I after the text is what a neighbour's key click or a noise
    // spike makes while the squelch closes; left out, with the speed and level
    // it brought.
    if (s.length >= 3 && s.line.text[static_cast<size_t>(s.length - 2)] == ' ' &&
        (s.line.text[static_cast<size_t>(s.length - 1)] == 'E' || s.line.text[static_cast<size_t>(s.length - 1)] == 'I')) {
        s.length -= 2;
        s.line.wpm = s.word_wpm;
        s.top_power = s.word_top;
    }
    if (s.length == 0) return;
    // A stretch of dots alone, or at the fastest speed the timing takes, is
    // not Morse sent by anyone.
    const bool clicks = std::all_of(s.line.text.begin(), s.line.text.begin() + s.length, dots_only) ||
                        s.line.wpm > kMaxWpm;
    if (clicks) {
        s.length = 0;
        return;
    }
    s.line.text[static_cast<size_t>(s.length)] = '\0';
    s.line.pitch_hz = s.channel.pitch();
    // The key-down power in the channel less the noise it lets through is the
    // tone's (A^2 / 4); against the noise the band's audio has in 500 Hz.
    const double tone = 2.0 * (s.top_power - noise_variance_ * SkimChannel::kNoiseBandwidth / kRate);
    const double noise500 = noise_variance_ * 1000.0 / kRate;
    s.line.snr_db = tone > 0.0 && noise500 > 0.0 ? 10.0 * std::log10(tone / noise500) : -30.0;
    lines_.push(s.line);
    s.length = 0;
}

void Skimmer::drop(Signal& s) {
    s.channel.finish();
    collect(s);
    flush(s);
    s.active = false;
}

void Skimmer::finish() {
    for (Signal& s : signals_) {
        if (s.active) drop(s);
    }
}

}  // namespace vortane
