// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spectrum_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace vortane {

// FFTW's planner and plan destruction share global state and are not
// thread-safe. They only run at start-up and exit (never on the audio thread),
// so one lock keeps several instances, e.g. in tests, from racing there.
// Constant-initialised, so it outlives every instance, the program's included.
constinit std::mutex g_planner_mutex;

std::mutex& fftw_planner_mutex() { return g_planner_mutex; }

namespace {

void release(SpectrumAnalysis& s) {
    if (s.fft_plan != nullptr) fftw_destroy_plan(s.fft_plan);
    if (s.fft_in != nullptr) fftw_free(s.fft_in);
    if (s.fft_out != nullptr) fftw_free(s.fft_out);
    s.fft_plan = nullptr;
    s.fft_in = nullptr;
    s.fft_out = nullptr;
}

// float -> int32 truncating toward zero; values beyond the range saturate
// (only reachable with input far outside the 16-bit sample range).
int32_t to_int32(float p) {
    if (p >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(p);  // p >= 0 here: a magnitude times a weight
}

}  // namespace

SpectrumAnalysis::~SpectrumAnalysis() {
    if (fft_plan == nullptr && fft_in == nullptr && fft_out == nullptr) return;
    std::lock_guard<std::mutex> lock(g_planner_mutex);
    release(*this);
}

void make_bin_weights(SpectrumAnalysis& s, int32_t count) {
    if (count <= 0) return;
    if (count > kAnalysisBins) count = kAnalysisBins;
    const double pi = 4.0 * std::atan(1.0);
    const double step = 2.0 * pi / count;
    double phase = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        s.bin_weights[i] = static_cast<float>((1.0 - std::cos(phase)) * 0.5);
        phase += step;  // accumulated, not i * step: the weights follow that rounding
    }
}

bool spectrum_init(SpectrumAnalysis& s) {
    make_bin_weights(s, kAnalysisBins);
    const double two_pi = 8.0 * std::atan(1.0);
    for (int32_t n = 0; n < kAnalysisLength; ++n)  // periodic Hann: no leakage for whole-bin tones
        s.flat_window[n] = 0.5 - 0.5 * std::cos(two_pi * n / kAnalysisLength);

    std::lock_guard<std::mutex> lock(g_planner_mutex);
    if (s.fft_plan != nullptr) return true;  // already prepared: keep plan and buffers
    release(s);

    const size_t bytes = sizeof(fftw_complex) * static_cast<size_t>(kAnalysisLength);
    s.fft_in = static_cast<fftw_complex*>(fftw_malloc(bytes));
    s.fft_out = static_cast<fftw_complex*>(fftw_malloc(bytes));
    if (s.fft_in == nullptr || s.fft_out == nullptr) {
        release(s);
        return false;
    }
    s.fft_plan = fftw_plan_dft_1d(kAnalysisLength, s.fft_in, s.fft_out, FFTW_FORWARD, FFTW_ESTIMATE);
    if (s.fft_plan == nullptr) {
        release(s);
        return false;
    }
    return true;
}

void spectrum_compute(SpectrumAnalysis& s) {
    if (s.fft_plan == nullptr) return;

    for (int32_t n = 0; n < kAnalysisLength; ++n) {
        s.fft_in[n][0] = static_cast<double>(s.spectrum_input[n]);
        s.fft_in[n][1] = 0.0;
    }
    fftw_execute(s.fft_plan);

    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        const float re = static_cast<float>(s.fft_out[k][0]);
        const float im = static_cast<float>(s.fft_out[k][1]);
        const double re_d = re;
        const double im_d = im;
        const float m = static_cast<float>(std::sqrt(re_d * re_d + im_d * im_d));
        const float p = m * s.bin_weights[k];
        s.spectrum_mag[k] = to_int32(p);
    }
}

int32_t db_value(double dbfs) {
    if (!(dbfs > kFloorDb)) return 0;  // also NaN
    if (dbfs >= 0.0) return 100000;
    return static_cast<int32_t>((dbfs - kFloorDb) * (100000.0 / -kFloorDb));
}

void spectrum_compute_db(SpectrumAnalysis& s) {
    if (s.fft_plan == nullptr) return;
    for (int32_t n = 0; n < kAnalysisLength; ++n) {
        s.fft_in[n][0] = static_cast<double>(s.spectrum_input[n]) * s.flat_window[n];
        s.fft_in[n][1] = 0.0;
    }
    fftw_execute(s.fft_plan);
    // A sine of amplitude A at a bin gives |X| = A * N / 4 through the Hann window.
    constexpr double kFullScale = 32768.0 * kAnalysisLength / 4.0;
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        const double re = s.fft_out[k][0];
        const double im = s.fft_out[k][1];
        const double power = (re * re + im * im) / (kFullScale * kFullScale);
        s.spectrum_mag[k] = power > 0.0 ? db_value(10.0 * std::log10(power)) : 0;
    }
}

void spectrum_average(SpectrumAnalysis& s, int32_t avg_divisor) {
    // 0 would divide by zero and a negative divisor would push the value away
    // from the magnitude (below zero): both are used as 1.
    const int32_t d = avg_divisor < 1 ? 1 : avg_divisor;
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        const int32_t mag = s.spectrum_mag[k];
        const int32_t step = mag / d;
        const int64_t avg = s.spectrum_avg[k];
        // Up, the step is a share of the new magnitude, not of the distance to
        // it. Down, it is a share of the larger of the two: a gone signal then
        // falls toward what is left within a few divisors of blocks, while a
        // steady magnitude (whose distance never exceeds it) moves as it rises.
        const int64_t fall = std::max<int64_t>(mag, avg - mag) / d;
        const int64_t next = mag > avg ? avg + step : avg - fall;
        s.spectrum_avg[k] = static_cast<int32_t>(std::clamp<int64_t>(
            next, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
}

}  // namespace vortane
