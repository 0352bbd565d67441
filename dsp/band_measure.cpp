// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/band_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/filter_taps.h"

namespace vortane {

namespace {

// Evaluates a set's response by summing its taps at each grid frequency, then reads peak, edges
// and rejection from that grid alone. Its precision therefore depends on step_hz: a peak is
// located to the nearest grid point, and only the edges are interpolated.
double db(double ratio) { return 20.0 * std::log10(ratio); }

// The frequency between grid points a (at or above level) and b (below) where
// the magnitude crosses level.
double crossing(const FrequencyResponse& r, size_t a, size_t b, double level) {
    const double ma = r.magnitude[a];
    const double mb = r.magnitude[b];
    // With 0.6 at a, 0.4 at b and a level of 0.5, t is 0.5, halfway between them. b may be a - 1,
    // in which case the same formula moves downwards.
    const double t = ma == mb ? 0.0 : (ma - level) / (ma - mb);
    return r.step_hz * (static_cast<double>(a) + t * (static_cast<double>(b) - static_cast<double>(a)));
}

}  // namespace

FrequencyResponse frequency_response(const double* taps, int32_t n, double step_hz) {
    FrequencyResponse r;
    r.step_hz = step_hz;
    // A step of 10 Hz gives 512 + 1 = 513 points, both 0 and 5120 Hz included. step_hz must be
    // above zero.
    const auto points = static_cast<size_t>(std::floor(kSampleRate / 2.0 / step_hz)) + 1;
    r.magnitude.resize(points);
    for (size_t k = 0; k < points; ++k) {
        const double w = 2.0 * std::numbers::pi * step_hz * static_cast<double>(k) / kSampleRate;
        // Turning z by a fixed angle per tap needs one sine and cosine per frequency instead of
        // one per tap.
        const std::complex<double> rotate = std::polar(1.0, -w);
        std::complex<double> z = 1.0;
        std::complex<double> sum = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            sum += taps[i] * z;
            z *= rotate;
        }
        r.magnitude[k] = std::abs(sum);
    }
    return r;
}

BandEdges band_edges(const FrequencyResponse& r) {
    BandEdges e;
    const std::vector<double>& m = r.magnitude;
    if (m.empty()) return e;
    const size_t p = static_cast<size_t>(std::max_element(m.begin(), m.end()) - m.begin());
    e.peak = m[p];
    e.peak_hz = r.step_hz * static_cast<double>(p);

    const double level6 = e.peak * std::pow(10.0, -6.0 / 20.0);
    // Walks outwards from the peak and stops at the first point under the level, so a separate
    // lobe beyond a dip is not counted.
    size_t lo = p;
    while (lo > 0 && m[lo - 1] >= level6) --lo;
    size_t hi = p;
    while (hi + 1 < m.size() && m[hi + 1] >= level6) ++hi;
    // If the band reaches the end of the grid there is no point beyond to interpolate with, and
    // the end itself is the edge.
    e.low_6db = lo > 0 ? crossing(r, lo, lo - 1, level6) : 0.0;
    e.high_6db = hi + 1 < m.size() ? crossing(r, hi, hi + 1, level6) : r.step_hz * static_cast<double>(hi);

    const double level60 = e.peak * 1e-3;
    // Searches inwards from both ends, unlike the 6 dB walk, so a distant side lobe above -60 dB
    // widens the result.
    size_t first = 0;
    while (m[first] < level60) ++first;  // the peak itself stops both searches
    size_t last = m.size() - 1;
    while (m[last] < level60) --last;
    e.low_60db = first > 0 ? crossing(r, first, first - 1, level60) : 0.0;
    e.high_60db = last + 1 < m.size() ? crossing(r, last, last + 1, level60) : r.step_hz * static_cast<double>(last);
    return e;
}

double stop_band_db(const FrequencyResponse& r, double low_hz, double high_hz) {
    double peak = 0.0;
    double outside = 0.0;
    for (size_t k = 0; k < r.magnitude.size(); ++k) {
        const double f = r.step_hz * static_cast<double>(k);
        peak = std::max(peak, r.magnitude[k]);
        // Points exactly on low_hz or high_hz count as inside. If the rest is empty or all zero
        // under a nonzero peak, the result is minus infinity.
        if (f < low_hz || f > high_hz) outside = std::max(outside, r.magnitude[k]);
    }
    return db(outside / peak);
}

}  // namespace vortane
