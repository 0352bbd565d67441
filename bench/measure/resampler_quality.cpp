// SPDX-License-Identifier: GPL-3.0-or-later
// Which resampler converts between a device's rate and 10240 Hz: libsoxr and
// speexdsp in a few settings, each measured both ways (device -> 10240 and
// 10240 -> device) for
// - delay: where the peak of an impulse's response comes out, in ms;
// - pass band: the worst gain of tones 100..4000 Hz against 0 dB;
// - images and aliases: the worst level, against the tone, of everything the
//   converter makes that is not the tone (down: tones 5200 Hz up to the
//   device's Nyquist frequency, whose whole output is alias; up: tones
//   100..5000 Hz, whose output minus the fitted tone is image).
// Not a test: prints a table.
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kProgramRate = 10240.0;
constexpr double kPi = 3.14159265358979323846;

// One streaming converter: feeds input in 256-frame pieces, as an audio
// callback would, and returns all the output. held: the most output frames it
// owed at the end of a piece (what a player must have buffered ahead, so part
// of the delay when the converter holds its filter's delay back).
using Convert =
    std::function<std::vector<float>(const std::vector<float>&, double from, double to, double& held)>;

void note_held(double& held, size_t fed, double from, double to, size_t made) {
    held = std::max(held, static_cast<double>(fed) * to / from - static_cast<double>(made));
}

std::vector<float> run_soxr(const std::vector<float>& in, double from, double to, double& held,
                            double passband_end, unsigned long recipe) {
    soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    q.passband_end = passband_end;
    q.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(from, to, 1, &error, &io, &q, &rt);
    std::vector<float> out;
    std::vector<float> piece(4096);
    for (size_t at = 0; at <= in.size(); at += 256) {
        const size_t n = std::min<size_t>(256, in.size() - at);
        size_t done_in = 0;
        size_t done_out = 0;
        soxr_process(s, n > 0 ? in.data() + at : nullptr, n, &done_in, piece.data(), piece.size(), &done_out);
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<long>(done_out));
        if (n == 0) break;
        note_held(held, at + n, from, to, out.size());
    }
    soxr_delete(s);
    return out;
}

std::vector<float> run_speex(const std::vector<float>& in, double from, double to, double& held, int quality) {
    int error = 0;
    SpeexResamplerState* s = speex_resampler_init(1, static_cast<spx_uint32_t>(from), static_cast<spx_uint32_t>(to),
                                                  quality, &error);
    std::vector<float> out;
    std::vector<float> piece(4096);
    for (size_t at = 0; at < in.size(); at += 256) {
        spx_uint32_t n = static_cast<spx_uint32_t>(std::min<size_t>(256, in.size() - at));
        spx_uint32_t made = static_cast<spx_uint32_t>(piece.size());
        speex_resampler_process_float(s, 0, in.data() + at, &n, piece.data(), &made);
        out.insert(out.end(), piece.begin(), piece.begin() + made);
        note_held(held, at + n, from, to, out.size());
    }
    speex_resampler_destroy(s);
    return out;
}

std::vector<float> tone(double f, double rate, size_t n) {
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k) x[k] = static_cast<float>(0.5 * std::sin(2 * kPi * f * k / rate));
    return x;
}

// Level of a tone of frequency f in y[from..to) and of what is left once it is
// taken out, by a least-squares fit (amplitude, residual rms).
void fit_tone(const std::vector<float>& y, size_t from, size_t to, double f, double rate, double& amplitude,
              double& residual) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t k = from; k < to; ++k) {
        const double s = std::sin(2 * kPi * f * k / rate), c = std::cos(2 * kPi * f * k / rate);
        ss += s * s, sc += s * c, cc += c * c, ys += y[k] * s, yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    amplitude = std::hypot(a, b);
    double r = 0;
    for (size_t k = from; k < to; ++k) {
        const double e = y[k] - a * std::sin(2 * kPi * f * k / rate) - b * std::cos(2 * kPi * f * k / rate);
        r += e * e;
    }
    residual = std::sqrt(2.0 * r / static_cast<double>(to - from));  // as the amplitude of a tone
}

double db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

struct Figures {
    double delay_ms, passband_db, spurious_db;
};

Figures measure(const Convert& convert, double from, double to) {
    Figures f{};
    // Delay: the peak of an impulse's response.
    std::vector<float> impulse(static_cast<size_t>(from), 0.0f);
    impulse[1000] = 1.0f;
    double held = 0;
    const std::vector<float> response = convert(impulse, from, to, held);
    size_t peak = 0;
    for (size_t k = 0; k < response.size(); ++k)
        if (std::fabs(response[k]) > std::fabs(response[peak])) peak = k;
    f.delay_ms = 1000.0 * ((static_cast<double>(peak) + held) / to - 1000.0 / from);

    const size_t n = static_cast<size_t>(from);  // one second
    const size_t settle = static_cast<size_t>(to * 0.1), end = static_cast<size_t>(to * 0.9);
    f.spurious_db = -200;
    for (double hz = 100; hz <= 4000; hz += 100) {
        double a = 0, r = 0;
        fit_tone(convert(tone(hz, from, n), from, to, held), settle, end, hz, to, a, r);
        f.passband_db = std::max(f.passband_db, std::fabs(db(a / 0.5)));
        if (from < to) f.spurious_db = std::max(f.spurious_db, db(r / 0.5));
    }
    if (from > to) {
        for (double hz = 5200; hz < from / 2; hz += 173) {
            double a = 0, r = 0;
            const std::vector<float> y = convert(tone(hz, from, n), from, to, held);
            fit_tone(y, settle, end, 1000, to, a, r);  // any frequency: the residual plus the fit is all of it
            double rms = 0;
            for (size_t k = settle; k < end; ++k) rms += static_cast<double>(y[k]) * y[k];
            f.spurious_db = std::max(f.spurious_db, db(std::sqrt(2.0 * rms / (end - settle)) / 0.5));
        }
    } else {
        for (double hz = 4100; hz <= 5000; hz += 100) {
            double a = 0, r = 0;
            fit_tone(convert(tone(hz, from, n), from, to, held), settle, end, hz, to, a, r);
            f.spurious_db = std::max(f.spurious_db, db(r / 0.5));
        }
    }
    return f;
}

}  // namespace

int main() {
    struct Candidate {
        std::string name;
        Convert convert;
    };
    std::vector<Candidate> candidates;
    // Linear phase, and the minimum-phase and steep minimum-phase recipes
    // (low delay: candidates for Low latency).
    for (const auto& [name, recipe] :
         {std::pair{"16 bit", SOXR_16_BITQ}, std::pair{"16 bit minimum phase", SOXR_16_BITQ | SOXR_MINIMUM_PHASE},
          std::pair{"20 bit minimum phase", SOXR_20_BITQ | SOXR_MINIMUM_PHASE},
          std::pair{"20 bit steep minimum phase", SOXR_20_BITQ | SOXR_MINIMUM_PHASE | SOXR_STEEP_FILTER}}) {
        for (double passband : {0.8}) {
            candidates.push_back({std::string("soxr ") + name + ", pass band to " +
                                      std::to_string(static_cast<int>(passband * 5120)) + " Hz",
                                  [passband, recipe = recipe](const std::vector<float>& in, double a, double b, double& h) {
                                      return run_soxr(in, a, b, h, passband, recipe);
                                  }});
        }
    }
    for (int quality : {3, 4, 5, 6}) {
        candidates.push_back({"speexdsp quality " + std::to_string(quality),
                              [quality](const std::vector<float>& in, double a, double b, double& h) {
                                  return run_speex(in, a, b, h, quality);
                              }});
    }
    std::printf("| resampler | device rate | way | delay ms | pass band worst dB | images/aliases dB |\n"
                "|---|---:|---|---:|---:|---:|\n");
    for (const Candidate& c : candidates) {
        for (double rate : {48000.0, 44100.0, 96000.0}) {
            for (bool down : {true, false}) {
                const Figures f = down ? measure(c.convert, rate, kProgramRate) : measure(c.convert, kProgramRate, rate);
                std::printf("| %s | %.0f | %s | %.2f | %.3f | %.1f |\n", c.name.c_str(), rate,
                            down ? "to 10240" : "from 10240", f.delay_ms, f.passband_db, f.spurious_db);
            }
        }
    }
    return 0;
}
