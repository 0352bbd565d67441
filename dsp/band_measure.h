// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measures a coefficient set's magnitude response on a dense frequency grid:
// its peak, the band around the peak down to -6 dB, and the extent beyond which
// every frequency stays 60 dB below the peak. For tests, benchmarks and reports,
// never the audio thread (it allocates).
#include <cstdint>
#include <vector>

namespace vortane {

struct FrequencyResponse {
    double step_hz = 0.0;
    std::vector<double> magnitude;  // |H| at 0, step, 2 step, ... up to half the sample rate
};

// |H(f)| of taps[0..n-1] every step_hz from 0 Hz to kSampleRate / 2.
FrequencyResponse frequency_response(const double* taps, int32_t n, double step_hz);

struct BandEdges {
    double peak = 0.0;     // largest |H|
    double peak_hz = 0.0;  // where it is
    double low_6db = 0.0, high_6db = 0.0;    // the contiguous band around the peak at or above -6 dB
    double low_60db = 0.0, high_60db = 0.0;  // lowest and highest frequency at or above -60 dB
    double width_6db() const { return high_6db - low_6db; }
    double width_60db() const { return high_60db - low_60db; }
};

// Levels relative to the peak; crossings interpolated linearly between grid points.
BandEdges band_edges(const FrequencyResponse& response);

// The largest |H| below low_hz or above high_hz, relative to the peak, in dB.
double stop_band_db(const FrequencyResponse& response, double low_hz, double high_hz);

}  // namespace vortane
