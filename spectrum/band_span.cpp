// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/band_span.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "spectrum/band_analysis.h"

namespace vortane {

// The span is moved, not narrowed, at the ends of the band: 1000 Hz wide about 200 Hz becomes 0 to
// 1000 Hz. kBandMaxSpanHz must not exceed kBandTopHz, or std::clamp gets its bounds in the wrong
// order.
BandSpan band_span(double centre_hz, double width_hz) {
    const double w = std::clamp<double>(width_hz, kBandMinSpanHz, kBandMaxSpanHz);
    double lo = centre_hz - w / 2.0;
    lo = std::clamp(lo, 0.0, kBandTopHz - w);
    return {lo, lo + w};
}

double column_hz(const BandSpan& span, int32_t columns, double x) {
    return span.lo_hz + x * span.width() / std::max(columns, 1);
}

int32_t hz_column(const BandSpan& span, int32_t columns, double hz) {
    // floor, since a plain cast would put a frequency just below the span into column 0 instead of
    // -1. The result is not limited to the columns; hi_hz itself gives `columns`.
    return static_cast<int32_t>(std::floor((hz - span.lo_hz) * std::max(columns, 1) / span.width()));
}

void band_columns(const float* line, const BandSpan& span, int32_t columns, float* out) {
    for (int32_t x = 0; x < columns; ++x) {
        const double f0 = column_hz(span, columns, x);
        const double f1 = column_hz(span, columns, x + 1);
        // A column takes the bins from f0 up to but not including f1, so neighbours do not share
        // one. At 10 Hz a column, the first takes bins 0 to 7 and the second starts at 8.
        int32_t b0 = static_cast<int32_t>(std::ceil(f0 / kBandBinHz));
        int32_t b1 = static_cast<int32_t>(std::ceil(f1 / kBandBinHz)) - 1;
        b0 = std::clamp(b0, 0, kBandBins - 1);
        b1 = std::clamp(b1, 0, kBandBins - 1);
        // Columns narrower than a bin may hold none: 0.5 to 1.0 Hz gives b0 = 1 and b1 = 0, and
        // the middle, 0.75 Hz, is nearest to bin 1.
        if (b1 < b0) {
            const int32_t nearest = static_cast<int32_t>(std::lround(0.5 * (f0 + f1) / kBandBinHz));
            out[x] = line[std::clamp(nearest, 0, kBandBins - 1)];
            continue;
        }
        // The peak, not the mean, so a narrow tone stays visible in a wide span.
        float top = line[b0];
        for (int32_t b = b0 + 1; b <= b1; ++b) top = std::max(top, line[b]);
        out[x] = top;
    }
}

float band_noise_floor(const float* line, const BandSpan& span) {
    // Starts at bin 1 to leave out DC.
    const int32_t b0 = std::clamp(static_cast<int32_t>(std::ceil(span.lo_hz / kBandBinHz)), 1, kBandBins - 1);
    const int32_t b1 = std::clamp(static_cast<int32_t>(span.hi_hz / kBandBinHz), b0, kBandBins - 1);
    // A copy, because nth_element reorders it. It holds at least one bin, as b1 is not below b0.
    std::vector<float> bins(line + b0, line + b1 + 1);
    auto mid = bins.begin() + static_cast<std::ptrdiff_t>(bins.size() / 2);
    // The median, which a few strong signals hardly move.
    std::nth_element(bins.begin(), mid, bins.end());
    return *mid;
}

float BandLevels::fraction(float db) const {
    // Written this way round so that a NaN range gives 0 too.
    if (!(range > 0.0f)) return 0.0f;
    return std::clamp((db - bottom) / range, 0.0f, 1.0f);
}

BandLevels band_levels(float noise_floor_db, float range_db, float offset_db) {
    BandLevels l;
    l.range = range_db;
    // Puts the noise a tenth of the way up: a floor of -120 dB and a range of 50 dB start the
    // scale at -125 dB. A positive offset darkens the picture.
    l.bottom = noise_floor_db - range_db / 10.0f + offset_db;
    return l;
}

uint32_t waterfall_colour(const BandLevels& levels, float db, float contrast) {
    float t = levels.fraction(db);
    // Contrast stretches the scale about its middle.
    t = std::clamp(0.5f + (t - 0.5f) * std::max(contrast, 0.1f), 0.0f, 1.0f);
    struct Stop {
        float at;
        float r, g, b;
    };
    static constexpr Stop kStops[] = {{0.0f, 0, 0, 0},      {0.25f, 0, 0, 160},    {0.45f, 0, 170, 220},
                                      {0.65f, 240, 230, 0}, {0.85f, 255, 40, 0},   {1.0f, 255, 255, 255}};
    const Stop* lo = &kStops[0];
    const Stop* hi = &kStops[1];
    for (size_t i = 1; i < std::size(kStops); ++i) {
        hi = &kStops[i];
        lo = &kStops[i - 1];
        // Stops at the first stop not below t. For t = 0.35 that is the one at 0.45, so u is 0.5
        // and the colour 0xff0055be.
        if (t <= hi->at) break;
    }
    const float u = hi->at > lo->at ? (t - lo->at) / (hi->at - lo->at) : 0.0f;
    auto mix = [u](float a, float b) { return static_cast<uint32_t>(std::lround(a + (b - a) * u)); };
    return 0xff000000u | (mix(lo->r, hi->r) << 16) | (mix(lo->g, hi->g) << 8) | mix(lo->b, hi->b);
}

}  // namespace vortane
