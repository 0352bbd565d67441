// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements for bench/measure/noise_fighting/*.sh on mono sound files (any format
// libsndfile reads), in 16-bit sample units:
//
//   nf_measure corr REF OUT [MAXLAG]    SNR of OUT against a clean reference
//   nf_measure keyed REF OUT [MAXLAG]   key-down / key-up power of keyed CW
//   nf_measure levels FILE START WIN N  RMS level (dBFS) of N windows
//   nf_measure steps FILE SEG SKIP N    RMS level (dBFS) of N tone segments
//   nf_measure tone FILE HZ START       level (dBFS) of a steady tone from START
//   nf_measure cer REF.txt DECODED.txt  character error rate, percent
//   nf_measure impulses IN OUT PER_S PEAK SEED [MS]
//                                       IN plus impulse noise: bursts of MS
//                                       (default 1) ms, decaying, random sign,
//                                       PEAK high
//   nf_measure clip IN OUT FACTOR       IN clipped at FACTOR times its noise
//                                       level (a plain input limiter)
//   nf_measure qsb IN OUT DB HZ         IN faded: its level moves from 0 down
//                                       to -DB and back, HZ times a second
//
// REF is the clean signal through the same band-pass as OUT, so the band-pass
// delay is already the same; only the stages' own delay (NR2: 128 samples) is
// searched, from 0 to MAXLAG (default 400) samples.
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<double> read_mono(const char* path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "nf_measure: cannot open %s: %s\n", path, sf_strerror(nullptr));
        std::exit(2);
    }
    if (info.channels != 1) {
        std::fprintf(stderr, "nf_measure: %s has %d channels, expected 1\n", path, info.channels);
        std::exit(2);
    }
    std::vector<double> v(static_cast<size_t>(info.frames));
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    sf_read_double(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

double db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// dBFS of a mean power in 16-bit units (a full-scale sine is -3 dBFS).
double dbfs(double power) { return db(power / (32768.0 * 32768.0)); }

// Lag of OUT behind REF (0..max_lag) with the largest normalised correlation.
int best_lag(const std::vector<double>& ref, const std::vector<double>& out, int max_lag) {
    int best = 0;
    double best_c = -1.0;
    const size_t n = std::min(ref.size(), out.size());
    for (int lag = 0; lag <= max_lag && static_cast<size_t>(lag) < n; ++lag) {
        double rr = 0, oo = 0, ro = 0;
        for (size_t i = 0; i + lag < n; ++i) {
            ro += ref[i] * out[i + lag];
            rr += ref[i] * ref[i];
            oo += out[i + lag] * out[i + lag];
        }
        const double c = ro / std::sqrt(rr * oo + 1e-30);
        if (c > best_c) {
            best_c = c;
            best = lag;
        }
    }
    return best;
}

// OUT = a * REF + rest, a fitted by least squares at the best lag. The wanted
// signal is a * REF; everything else (noise left over, distortion of the
// signal) counts as noise.
int corr(const char* ref_path, const char* out_path, int max_lag) {
    const std::vector<double> ref = read_mono(ref_path);
    const std::vector<double> out = read_mono(out_path);
    const int lag = best_lag(ref, out, max_lag);
    const size_t n = std::min(ref.size(), out.size() - lag);
    double rr = 0, ro = 0;
    for (size_t i = 0; i < n; ++i) {
        rr += ref[i] * ref[i];
        ro += ref[i] * out[i + lag];
    }
    const double a = ro / rr;
    double rest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = out[i + lag] - a * ref[i];
        rest += e * e;
    }
    const double signal = a * a * rr / n;
    const double noise = rest / n;
    std::printf("lag %d gain_db %.2f signal_dbfs %.2f noise_dbfs %.2f snr_db %.2f\n", lag, 20.0 * std::log10(a),
                dbfs(signal), dbfs(noise), db(signal / noise));
    return 0;
}

// Key-down where the clean reference's 5 ms RMS is above half its largest
// value; samples within 15 ms of a key edge are left out of both sums, so
// the rise and fall of the keying and the stages' settling do not count.
int keyed(const char* ref_path, const char* out_path, int max_lag) {
    const std::vector<double> ref = read_mono(ref_path);
    const std::vector<double> out = read_mono(out_path);
    const int lag = best_lag(ref, out, max_lag);
    const size_t n = std::min(ref.size(), out.size() - lag);
    constexpr size_t kWin = 51;    // 5 ms at 10240 Hz
    constexpr size_t kGuard = 154;  // 15 ms
    std::vector<double> env(n, 0.0);
    double acc = 0, peak = 0;
    for (size_t i = 0; i < n; ++i) {
        acc += ref[i] * ref[i];
        if (i >= kWin) acc -= ref[i - kWin] * ref[i - kWin];
        env[i >= kWin / 2 ? i - kWin / 2 : 0] = std::sqrt(std::max(acc, 0.0) / kWin);
    }
    for (double e : env) peak = std::max(peak, e);
    std::vector<int> down(n);
    for (size_t i = 0; i < n; ++i) down[i] = env[i] > 0.5 * peak ? 1 : 0;
    // Distance to the nearest edge, both directions.
    std::vector<size_t> dist(n, n);
    size_t last = n;
    for (size_t i = 1; i < n; ++i) {
        if (down[i] != down[i - 1]) last = i;
        if (last != n) dist[i] = i - last;
    }
    last = n;
    for (size_t i = n - 1; i-- > 0;) {
        if (down[i] != down[i + 1]) last = i + 1;
        if (last != n) dist[i] = std::min(dist[i], last - i);
    }
    double p_down = 0, p_up = 0;
    size_t c_down = 0, c_up = 0;
    for (size_t i = 0; i < n; ++i) {
        if (dist[i] < kGuard) continue;
        const double v = out[i + lag] * out[i + lag];
        if (down[i]) {
            p_down += v;
            ++c_down;
        } else {
            p_up += v;
            ++c_up;
        }
    }
    p_down /= std::max<size_t>(c_down, 1);
    p_up /= std::max<size_t>(c_up, 1);
    const double signal = std::max(p_down - p_up, 1e-30);
    std::printf("lag %d down_dbfs %.2f up_dbfs %.2f signal_dbfs %.2f snr_db %.2f\n", lag, dbfs(p_down), dbfs(p_up),
                dbfs(signal), db(signal / p_up));
    return 0;
}

double rms_power(const std::vector<double>& v, size_t from, size_t to) {
    to = std::min(to, v.size());
    if (from >= to) return 0.0;
    double s = 0;
    for (size_t i = from; i < to; ++i) s += v[i] * v[i];
    return s / (to - from);
}

int levels(const char* path, long start, long win, long count) {
    const std::vector<double> v = read_mono(path);
    for (long k = 0; k < count; ++k) {
        const size_t from = static_cast<size_t>(start + k * win);
        std::printf("%.2f\n", dbfs(rms_power(v, from, from + win)));
    }
    return 0;
}

int steps(const char* path, long seg, long skip, long count) {
    const std::vector<double> v = read_mono(path);
    for (long k = 0; k < count; ++k) {
        const size_t from = static_cast<size_t>(k * seg + skip);
        std::printf("%.3f\n", dbfs(rms_power(v, from, static_cast<size_t>((k + 1) * seg))));
    }
    return 0;
}

// Least-squares fit of a * cos + b * sin at HZ from sample START on; speech
// and noise average out over seconds, a steady carrier does not.
int tone(const char* path, double hz, long start) {
    const std::vector<double> v = read_mono(path);
    double cc = 0, ss = 0, cs = 0, vc = 0, vs = 0;
    const double w = 2.0 * std::numbers::pi * hz / 10240.0;
    for (size_t i = static_cast<size_t>(start); i < v.size(); ++i) {
        const double c = std::cos(w * static_cast<double>(i));
        const double s = std::sin(w * static_cast<double>(i));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        vc += v[i] * c;
        vs += v[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (vc * ss - vs * cs) / det;
    const double b = (vs * cc - vc * cs) / det;
    std::printf("%.2f\n", dbfs((a * a + b * b) / 2.0));
    return 0;
}

// Upper case, runs of white space made one space, trimmed. multimon-ng
// prints an element sequence it cannot name as "<.._.>" or "<ERR_7>"; each
// such group counts as one (wrong) character, '*'.
std::string normalised_text(const char* path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string out;
    bool in_group = false;
    for (char c : ss.str()) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // UTF-8 "Ä": one character
        if (in_group) {
            in_group = c != '>';
        } else if (c == '<') {
            in_group = true;
            out += '*';
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Levenshtein distance over characters (spaces included) divided by the
// reference's length. Above 100 when the decoder printed more garbage than
// the text is long.
int cer(const char* ref_path, const char* got_path) {
    const std::string a = normalised_text(ref_path);
    const std::string b = normalised_text(got_path);
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(prev, cur);
    }
    std::printf("%.1f\n", 100.0 * static_cast<double>(prev[b.size()]) / static_cast<double>(std::max<size_t>(a.size(), 1)));
    return 0;
}

void write_mono16(const char* path, const std::vector<double>& v) {
    SF_INFO info{};
    info.samplerate = 10240;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "nf_measure: cannot write %s: %s\n", path, sf_strerror(nullptr));
        std::exit(2);
    }
    std::vector<short> s(v.size());
    for (size_t i = 0; i < v.size(); ++i) s[i] = static_cast<short>(std::clamp(std::lround(v[i]), -32768L, 32767L));
    sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

// Crashes as a receiver passes them on: bursts of MS milliseconds whose
// magnitude falls by e^3 over the burst, each sample's sign at random, at
// random times with PER_S bursts a second on average (at least 10 ms apart
// from start to start, and never overlapping). 1 ms: clicks; several ms:
// static crashes, which carry far more energy into a narrow band-pass.
int impulses(const char* in, const char* out, double per_s, double peak, unsigned seed, double ms) {
    std::vector<double> v = read_mono(in);
    std::srand(seed);
    const size_t burst = std::max<size_t>(1, static_cast<size_t>(std::lround(ms * 10.24)));
    const double mean_gap = 10240.0 / per_s;
    const double min_gap = std::max(103.0, static_cast<double>(burst));
    for (size_t at = static_cast<size_t>(mean_gap * std::rand() / RAND_MAX); at + burst < v.size();) {
        for (size_t k = 0; k < burst; ++k) {
            const double sign = std::rand() % 2 == 0 ? 1.0 : -1.0;
            v[at + k] += sign * peak * std::exp(-3.0 * static_cast<double>(k) / burst);
        }
        at += static_cast<size_t>(min_gap + 2.0 * (mean_gap - min_gap) * std::rand() / RAND_MAX);
    }
    write_mono16(out, v);
    return 0;
}

// A plain limiter on the input: every sample clipped at FACTOR times the
// noise's RMS, estimated from the median magnitude (for Gaussian noise the
// RMS is 1.4826 times it), which the rare impulses hardly move.
int clip(const char* in, const char* out, double factor) {
    std::vector<double> v = read_mono(in);
    std::vector<double> mag(v.size());
    for (size_t i = 0; i < v.size(); ++i) mag[i] = std::abs(v[i]);
    std::nth_element(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(mag.size() / 2), mag.end());
    const double level = factor * 1.4826 * mag[mag.size() / 2];
    for (double& x : v) x = std::clamp(x, -level, level);
    write_mono16(out, v);
    return 0;
}

// Slow fading (QSB): gain in dB = -DB/2 + DB/2 cos(2 pi HZ t).
int qsb(const char* in, const char* out, double depth_db, double hz) {
    std::vector<double> v = read_mono(in);
    for (size_t i = 0; i < v.size(); ++i) {
        const double g = -depth_db / 2 + depth_db / 2 * std::cos(2 * std::numbers::pi * hz * i / 10240.0);
        v[i] *= std::pow(10.0, g / 20.0);
    }
    write_mono16(out, v);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: nf_measure corr|keyed REF OUT [MAXLAG]\n"
                 "       nf_measure levels FILE START WIN N\n"
                 "       nf_measure steps FILE SEG SKIP N\n"
                 "       nf_measure tone FILE HZ START\n"
                 "       nf_measure cer REF.txt DECODED.txt\n"
                 "       nf_measure impulses IN OUT PER_S PEAK SEED [MS]\n"
                 "       nf_measure clip IN OUT FACTOR\n"
                 "       nf_measure qsb IN OUT DB HZ\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    if ((cmd == "corr" || cmd == "keyed") && (argc == 4 || argc == 5)) {
        const int max_lag = argc == 5 ? std::atoi(argv[4]) : 400;
        return cmd == "corr" ? corr(argv[2], argv[3], max_lag) : keyed(argv[2], argv[3], max_lag);
    }
    if (cmd == "levels" && argc == 6) return levels(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (cmd == "steps" && argc == 6) return steps(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (cmd == "tone" && argc == 5) return tone(argv[2], std::atof(argv[3]), std::atol(argv[4]));
    if (cmd == "cer" && argc == 4) return cer(argv[2], argv[3]);
    if (cmd == "impulses" && (argc == 7 || argc == 8)) {
        return impulses(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]), static_cast<unsigned>(std::atoi(argv[6])),
                        argc == 8 ? std::atof(argv[7]) : 1.0);
    }
    if (cmd == "clip" && argc == 5) return clip(argv[2], argv[3], std::atof(argv[4]));
    if (cmd == "qsb" && argc == 6) return qsb(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]));
    return usage();
}
