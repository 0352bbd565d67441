// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/fir_design.h"

#include <cmath>
#include <numbers>

namespace vortane {
namespace {

constexpr double kPi = std::numbers::pi;

bool valid_window(int32_t window) { return window >= win_blackman && window <= win_hamming; }

// The designs work in arrays of kFilterLength; a window needs two points.
bool valid_length(int32_t n) { return n >= 2 && n <= kFilterLength; }

void make_window(double* w, int32_t n, int32_t window) {
    switch (window) {
    case win_blackman: window_blackman(w, n); break;
    case win_hann: window_hann(w, n); break;
    case win_hamming: window_hamming(w, n); break;
    default: break;  // callers pass only valid codes
    }
}

}  // namespace

DesignScratch& design_scratch() {
    static DesignScratch scratch;
    return scratch;
}

// Symmetric windows: both ends included, denominator n - 1.
void window_blackman(double* w, int32_t n) {
    if (n < 2) return;
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 2.0 * kPi / (n - 1);
        const double b = i * 4.0 * kPi / (n - 1);
        w[i] = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(b);
    }
}

void window_hann(double* w, int32_t n) {
    if (n < 2) return;
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 2.0 * kPi / (n - 1);
        w[i] = (1.0 - std::cos(a)) * 0.5;
    }
}

void window_hamming(double* w, int32_t n) {
    if (n < 2) return;
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 2.0 * kPi / (n - 1);
        w[i] = 0.54 - 0.46 * std::cos(a);
    }
}

// Ideal low-pass response centred on the real index (n - 1) / 2. Only an odd
// length has a tap on the centre itself.
void sinc_kernel(double* h, int32_t n, double fc) {
    if (n < 2) return;
    const double c = (n - 1) * 0.5;
    for (int32_t i = 0; i < n; ++i) {
        if (i != c) {
            const double d = i - c;
            h[i] = std::sin(2.0 * kPi * fc * d) / (kPi * d);
        } else {
            h[i] = 2.0 * fc;
        }
    }
}

void design_lowpass(double* out, int32_t n, int32_t window, double fc) {
    if (!valid_length(n)) return;
    double h[kFilterLength];
    double w[kFilterLength];
    sinc_kernel(h, n, fc);
    make_window(w, n, window);
    for (int32_t i = 0; i < n; ++i) out[i] = h[i] * w[i];
}

// Spectral inversion: the unit impulse goes at (n - 1) / 2 rounded down, half a
// sample before the kernel's centre when n is even.
void design_highpass(double* out, int32_t n, int32_t window, double fc) {
    if (!valid_length(n)) return;
    design_lowpass(out, n, window, fc);
    for (int32_t i = 0; i < n; ++i) out[i] = -out[i];
    out[(n - 1) / 2] += 1.0;
}

void design_bandstop(double* out, int32_t n, int32_t window, double fc1, double fc2) {
    if (!valid_length(n)) return;
    double a[kFilterLength];
    double b[kFilterLength];
    design_lowpass(a, n, window, fc1);
    design_highpass(b, n, window, fc2);
    for (int32_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

// The two unit impulses (here and inside the high-pass) cancel, so this equals
// the low-pass at fc2 minus the low-pass at fc1.
void design_bandpass(double* out, int32_t n, int32_t window, double fc1, double fc2) {
    if (!valid_length(n)) return;
    design_bandstop(out, n, window, fc1, fc2);
    for (int32_t i = 0; i < n; ++i) out[i] = -out[i];
    out[(n - 1) / 2] += 1.0;
}

void design_filter(double* out, int32_t n, int32_t type, int32_t window, double f1, double f2,
                   DesignScratch& scratch) {
    if (!valid_length(n) || !valid_window(window)) return;
    const double fc1 = f1 / kSampleRate;
    const double fc2 = f2 / kSampleRate;
    double* s = scratch.design_scratch;
    switch (type) {
    case type_lowpass: design_lowpass(s, n, window, fc1); break;
    case type_highpass: design_highpass(s, n, window, fc1); break;
    case type_bandpass: design_bandpass(s, n, window, fc1, fc2); break;
    case type_bandstop: design_bandstop(s, n, window, fc1, fc2); break;
    default: return;
    }
    for (int32_t i = 0; i < n; ++i) out[i] = s[i];
}

}  // namespace vortane
