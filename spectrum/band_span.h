// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What part of the band the band view shows and how its lines become pixel
// columns, levels and waterfall colours. Pure arithmetic, no drawing.
#include <cstdint>

namespace vortane {

inline constexpr int32_t kBandMinSpanHz = 500;   // ±250 Hz around the pitch
inline constexpr int32_t kBandMaxSpanHz = 5120;  // the whole band

struct BandSpan {
    double lo_hz = 0.0;
    double hi_hz = 5120.0;
    double width() const { return hi_hz - lo_hz; }
};

// width_hz (kept within kBandMinSpanHz..kBandMaxSpanHz) centred on
// centre_hz, shifted to stay within 0..5120 Hz.
BandSpan band_span(double centre_hz, double width_hz);

// Column x of `columns` across the span covers [lo + x*w/columns, lo + (x+1)*w/columns).
double column_hz(const BandSpan& span, int32_t columns, double x);  // x may be fractional
int32_t hz_column(const BandSpan& span, int32_t columns, double hz);

// For each column, the highest level of the bins whose centre it covers, or
// the bin nearest its centre where it covers none: a tone's peak shows at
// every span. line holds kBandBins levels (band_analysis.h).
void band_columns(const float* line, const BandSpan& span, int32_t columns, float* out);

// The noise floor of a line over the span: the median of its bins.
float band_noise_floor(const float* line, const BandSpan& span);

// The level range shown: from `bottom` dB up by `range` dB.
struct BandLevels {
    float bottom = -120.0f;
    float range = 70.0f;
    // 0 at the bottom of the range, 1 at its top, held within 0..1.
    float fraction(float db) const;
};

// The range set from the noise floor: the floor sits a tenth of the range
// above the bottom, moved by offset_db.
BandLevels band_levels(float noise_floor_db, float range_db, float offset_db);

// A waterfall pixel (0xffRRGGBB) for a level: black, blue, cyan, yellow, red,
// white as it rises; contrast (1 = plain) steepens the middle of the scale.
uint32_t waterfall_colour(const BandLevels& levels, float db, float contrast);

}  // namespace vortane
