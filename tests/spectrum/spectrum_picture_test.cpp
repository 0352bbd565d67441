// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum picture, pixel by pixel: trace rows and joins, edge markers,
// the dotted grid, colours and layering, clipping at the borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "spectrum/spectrum_picture.h"

namespace vortane {
namespace {

constexpr uint32_t kJunk = 0xff123456u;  // what a picture held before drawing

// The picture as it should be, built up layer by layer in drawing order.
struct Expected {
    Expected(int32_t w, int32_t h) : w(w), h(h), px(static_cast<size_t>(w) * h, kBlack) {}

    void set(int64_t x, int64_t y, uint32_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = c;
    }

    // Column x from row `from` toward row `to`, `to` itself left out.
    void column(int64_t x, int64_t from, int64_t to, uint32_t c) {
        for (int64_t y = from; y != to; y += (to > from ? 1 : -1)) set(x, y, c);
    }

    // The trace for a value row per point, joined as the display joins them:
    // from the top-left corner down column 0 to the first point, then each
    // point to the next. A join from (x, ya) to (x + 1, yb) with n = |yb - ya| > 1
    // covers the rows from ya toward yb, yb left out: the first n / 2 + 1 of
    // them in column x (a row exactly half-way stays with the start), the rest
    // in column x + 1. A level join paints (x, ya) only.
    void trace(const std::vector<int64_t>& rows, uint32_t c) {
        if (rows.empty()) return;
        column(0, 0, rows[0], c);
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const int64_t x = static_cast<int64_t>(i);
            const int64_t ya = rows[i];
            const int64_t yb = rows[i + 1];
            const int64_t n = ya > yb ? ya - yb : yb - ya;
            const int64_t dir = yb > ya ? 1 : -1;
            if (n <= 1) {
                set(x, ya, c);
                continue;
            }
            for (int64_t t = 0; t < n; ++t) set(t < n / 2 + 1 ? x : x + 1, ya + dir * t, c);
        }
    }

    void marker(int32_t edge_hz, uint32_t c = kRed) { column(edge_hz / 10, 10, h - 20, c); }

    // Dotted white lines at 1000..4000 Hz: 3 rows white, 3 black, from row 10.
    void grid() {
        for (int64_t x = 100; x <= 400; x += 100) {
            for (int64_t y = 10; y != h - 20; y += (h - 20 > 10 ? 1 : -1)) {
                const int64_t t = y > 10 ? y - 10 : 10 - y;
                set(x, y, (t / 3) % 2 == 0 ? kWhite : kBlack);
            }
        }
    }

    int32_t w;
    int32_t h;
    std::vector<uint32_t> px;
};

std::string name_of(uint32_t c) {
    switch (c) {
        case kBlack: return "black";
        case kLime: return "lime";
        case kRed: return "red";
        case kWhite: return "white";
        default: {
            std::ostringstream os;
            os << std::hex << c;
            return os.str();
        }
    }
}

// Lists the first differing pixels, or is empty.
std::string differences(const SpectrumPicture& got, const Expected& want) {
    std::ostringstream os;
    int32_t shown = 0;
    int32_t total = 0;
    for (int32_t y = 0; y < want.h; ++y) {
        for (int32_t x = 0; x < want.w; ++x) {
            const uint32_t g = got.pixel(x, y);
            const uint32_t e = want.px[static_cast<size_t>(y) * want.w + x];
            if (g == e) continue;
            if (shown++ < 12) os << " (" << x << "," << y << ") " << name_of(g) << " want " << name_of(e) << ";";
            ++total;
        }
    }
    if (total == 0) return {};
    os << " " << total << " pixels differ";
    return os.str();
}

// Draws bins 1..values.size()-1 the way the audio path does, into a picture
// that held something else before.
SpectrumPicture draw(const std::vector<int32_t>& values, const SpectrumMarks& marks, int32_t w = kPictureWidth,
                     int32_t h = kPictureHeight) {
    SpectrumPicture pic(w, h);
    std::fill(pic.pixels.begin(), pic.pixels.end(), kJunk);
    spectrum_draw(values.data(), 1, static_cast<int32_t>(values.size()), marks, pic);
    return pic;
}

SpectrumMarks edges(int32_t low, int32_t high, bool clipped = false) {
    SpectrumMarks m;
    m.show_edges = true;
    m.edge_low = low;
    m.edge_high = high;
    m.clipped = clipped;
    return m;
}

SpectrumMarks bypass(bool clipped = false) {
    SpectrumMarks m;
    m.clipped = clipped;
    return m;
}

// The row the display gives a value: 0 at y = h, 100000 at y = 10, in floats.
int64_t row_of(int32_t value, int32_t h) {
    const int32_t r = h - 10;
    const float scale = 100000.0f / static_cast<float>(r);
    const float q = static_cast<float>(value) / scale;
    return static_cast<int64_t>(static_cast<float>(r) - q) + 10;
}

std::vector<int64_t> rows_of(const std::vector<int32_t>& values, int32_t h) {
    std::vector<int64_t> rows;
    for (size_t i = 1; i < values.size(); ++i) rows.push_back(row_of(values[i], h));
    return rows;
}

// A value in the middle of row y's band, at height h.
int32_t value_for_row(int64_t y, int32_t h) {
    return static_cast<int32_t>(std::lround((static_cast<double>(h) - y - 0.5) * 100000.0 / (h - 10)));
}

// ---- background, markers and grid (no trace) ----

struct MarkerCase {
    const char* name;
    SpectrumMarks marks;
    std::vector<int32_t> marker_hz;  // markers expected inside the picture
};

TEST(SpectrumPicture, MarkersAndGridWithoutTrace) {
    const MarkerCase cases[] = {
        {"300 and 2400 Hz at columns 30 and 240", edges(300, 2400), {300, 2400}},
        {"bypass shows no edges", bypass(), {}},
        {"1005 Hz lies under the 1000 Hz grid line", edges(1005, 2400), {1005, 2400}},
        {"5200 Hz is beyond the right border", edges(300, 5200), {300}},
        {"5129 Hz is on the last column", edges(300, 5129), {300, 5129}},
        {"-5 Hz truncates onto column 0", edges(-5, 2400), {-5, 2400}},
        {"-10 Hz is beyond the left border", edges(-10, 2400), {2400}},
        {"clipping colours no marker differently", edges(300, 2400, true), {300, 2400}},
    };
    // Values that would be visible if first == end drew anything.
    const std::vector<int32_t> values(512, 50000);
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumPicture pic(kPictureWidth, kPictureHeight);
        std::fill(pic.pixels.begin(), pic.pixels.end(), kJunk);
        spectrum_draw(values.data(), 1, 1, c.marks, pic);

        Expected want(kPictureWidth, kPictureHeight);
        for (const int32_t hz : c.marker_hz) want.marker(hz);
        want.grid();
        EXPECT_EQ(differences(pic, want), "");
    }
}

// Notches are solid yellow lines, tracking notches solid orange ones, where
// the edges go and over the grid (a notch on a grid line stays whole), the
// tracked tone a magenta line there too, the peaking filter's centre a cyan
// tick in rows 0..10 above them all (the tracked tone on the pitch leaves it
// visible); with no stage marks the picture is the one without them.
TEST(SpectrumPicture, StageMarksAreDrawnOnlyWhereGiven) {
    const std::vector<int32_t> values(512, 50000);
    SpectrumMarks marks = edges(400, 800);
    SpectrumPicture plain(kPictureWidth, kPictureHeight);
    spectrum_draw(values.data(), 1, 1, marks, plain);

    marks.notches[0] = 1500;
    marks.notches[2] = 800;   // on the upper edge: the notch mark covers it
    marks.notches[3] = 3000;  // on a grid line: the notch stays whole
    marks.tracked_notches[1] = 2300;
    marks.peak_centre = 600;
    marks.tracked_tone = 600;  // on the pitch: the cyan tick stays above it
    SpectrumPicture pic(kPictureWidth, kPictureHeight);
    spectrum_draw(values.data(), 1, 1, marks, pic);

    Expected want(kPictureWidth, kPictureHeight);
    want.marker(400);
    want.marker(800);
    want.grid();
    for (const int32_t hz : {1500, 800, 3000, 2300, 600}) {
        const uint32_t colour = hz == 2300 ? kOrange : hz == 600 ? kMagenta : kYellow;
        want.column(hz / 10, 10, kPictureHeight - 20, colour);
    }
    want.column(60, 0, 10, kCyan);
    EXPECT_EQ(differences(pic, want), "");

    SpectrumPicture none(kPictureWidth, kPictureHeight);
    spectrum_draw(values.data(), 1, 1, edges(400, 800), none);
    EXPECT_EQ(none.pixels, plain.pixels);
}

TEST(SpectrumPicture, GridIsDottedThreeOnThreeOffBetweenRows10And84) {
    SpectrumPicture pic;
    spectrum_draw(nullptr, 0, 0, bypass(), pic);
    for (const int32_t x : {100, 200, 300, 400}) {
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            const bool on = y >= 10 && y <= 84 && ((y - 10) / 3) % 2 == 0;
            ASSERT_EQ(name_of(pic.pixel(x, y)), name_of(on ? kWhite : kBlack)) << "x " << x << " y " << y;
        }
    }
    // Spot checks of the pattern ends: rows 10-12 on, 13-15 off, row 84 on, row 85 not drawn.
    EXPECT_EQ(pic.pixel(100, 12), kWhite);
    EXPECT_EQ(pic.pixel(100, 13), kBlack);
    EXPECT_EQ(pic.pixel(100, 84), kWhite);
    EXPECT_EQ(pic.pixel(100, 85), kBlack);
    for (int32_t y = 0; y < kPictureHeight; ++y) EXPECT_EQ(pic.pixel(500, y), kBlack) << y;
}

// ---- the trace ----

TEST(SpectrumPicture, AllZeroValuesShowOnlyTheLineDownColumnZero) {
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "not clipped");
        const uint32_t colour = clipped ? kRed : kLime;
        const SpectrumPicture pic = draw(std::vector<int32_t>(512, 0), edges(300, 2400, clipped));

        Expected want(kPictureWidth, kPictureHeight);
        want.column(0, 0, kPictureHeight, colour);  // rows 0..104: every point lies at y = 105
        want.marker(300);
        want.marker(2400);
        want.grid();
        EXPECT_EQ(differences(pic, want), "");
        EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.end(), kLime), clipped ? 0 : kPictureHeight);
    }
}

// A flat spectrum: the line down column 0 to the value's row, then that row
// from column 0 to 509 (the last point, x = 510, is an end point and stays unpainted).
TEST(SpectrumPicture, ValueToRowAtSeveralHeights) {
    struct Case {
        int32_t w;
        int32_t h;
        int32_t value;
        int64_t row;
    };
    const int32_t top = std::numeric_limits<int32_t>::max();
    const int32_t bottom = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {513, 105, 0, 105},        {513, 105, -7, 105},        {513, 105, 1, 104},
        {513, 105, 526, 104},      {513, 105, 21579, 84},      {513, 105, 100000, 10},
        {513, 105, 100500, 10},    {513, 105, 101000, 10},     {513, 105, 102000, 9},
        {513, 105, 200000, -85},   {513, 105, 32767 * 512, -15832}, {513, 105, top, -2040004},
        {513, 105, bottom, 2040214}, {513, 205, 100000, 10},  {513, 205, 0, 205},
        {513, 205, 50000, 107},    {300, 40, 100000, 10},      {300, 40, 10, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " value " << c.value);
        ASSERT_EQ(row_of(c.value, c.h), c.row);
        const SpectrumPicture pic = draw(std::vector<int32_t>(512, c.value), bypass(), c.w, c.h);

        Expected want(c.w, c.h);
        want.column(0, 0, c.row, kLime);
        for (int64_t x = 0; x < 510; ++x) want.set(x, c.row, kLime);
        want.grid();
        EXPECT_EQ(differences(pic, want), "");
    }
}

TEST(SpectrumPicture, SteepJoinsSplitHalfWayWithTiesOnTheStartColumn) {
    // Rows 20 -> 24 (4 rows: 3 in column 0, 1 in column 1), 24 -> 21 upward
    // (3 rows: 2 and 1), 21 -> 22 (diagonal), 22 -> 22 (level), 22 -> 27 (5: 3 and 2).
    const int32_t h = kPictureHeight;
    const std::vector<int32_t> values = {0,
                                         value_for_row(20, h),
                                         value_for_row(24, h),
                                         value_for_row(21, h),
                                         value_for_row(22, h),
                                         value_for_row(22, h),
                                         value_for_row(27, h)};
    const SpectrumPicture pic = draw(values, bypass());

    const std::vector<std::pair<int32_t, int32_t>> lit = {
        {0, 20}, {0, 21}, {0, 22}, {1, 23},  // 20 -> 24
        {1, 24}, {1, 23}, {2, 22},           // 24 -> 21 (row 23 already lit)
        {2, 21},                             // 21 -> 22
        {3, 22},                             // 22 -> 22
        {4, 22}, {4, 23}, {4, 24}, {5, 25}, {5, 26},
    };
    for (const auto& [x, y] : lit) EXPECT_EQ(pic.pixel(x, y), kLime) << x << "," << y;
    for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(pic.pixel(0, y), kLime) << "column 0 row " << y;
    const auto lime = std::count(pic.pixels.begin(), pic.pixels.end(), kLime);
    EXPECT_EQ(lime, 20 + static_cast<int64_t>(lit.size()) - 1);  // (1, 23) listed twice
    EXPECT_EQ(pic.pixel(6, 27), kBlack) << "the last point is an end point";
}

// Random and extreme spectra against the joining rule, at several sizes; far
// points (a full-scale tone reaches y of about -15800) must clip exactly.
TEST(SpectrumPicture, TraceMatchesTheJoiningRuleForArbitrarySpectra) {
    struct Size {
        int32_t w;
        int32_t h;
    };
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> moderate(0, 130000);
    std::uniform_int_distribution<int32_t> any(-50000, 32767 * 512);
    std::uniform_int_distribution<int32_t> pick(0, 9);
    for (const Size size : {Size{513, 105}, Size{200, 60}, Size{640, 300}}) {
        for (int32_t round = 0; round < 6; ++round) {
            SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " round " << round);
            std::vector<int32_t> values(512);
            for (int32_t& v : values) {
                const int32_t p = pick(rng);
                v = p == 0 ? 32767 * 512 : p == 1 ? 0 : round % 2 == 0 ? moderate(rng) : any(rng);
            }
            const bool clipped = round % 3 == 2;
            const SpectrumMarks marks = round % 2 == 0 ? bypass(clipped) : edges(700, 1500, clipped);
            const SpectrumPicture pic = draw(values, marks, size.w, size.h);

            Expected want(size.w, size.h);
            want.trace(rows_of(values, size.h), clipped ? kRed : kLime);
            if (marks.show_edges) {
                want.marker(700);
                want.marker(1500);
            }
            want.grid();
            EXPECT_EQ(differences(pic, want), "");
        }
    }
}

// Trace, then markers over it, then the grid over both; grid gaps are
// opaque black and hide the trace and the markers.
TEST(SpectrumPicture, GridCoversMarkersWhichCoverTheTrace) {
    struct Case {
        int64_t row;
        uint32_t at_grid;  // what column 100 shows on that row
    };
    for (const Case c : {Case{46, kWhite}, Case{49, kBlack}, Case{10, kWhite}, Case{84, kWhite}, Case{15, kBlack}}) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row);
        const SpectrumPicture pic = draw(std::vector<int32_t>(512, value_for_row(c.row, kPictureHeight)),
                                         edges(1005, 2400));
        EXPECT_EQ(name_of(pic.pixel(100, c.row)), name_of(c.at_grid));  // grid over marker and trace
        EXPECT_EQ(pic.pixel(240, c.row), kRed);                         // marker over trace
        EXPECT_EQ(pic.pixel(239, c.row), kLime);
        EXPECT_EQ(pic.pixel(101, c.row), kLime);
        for (int32_t y = 10; y <= 84; ++y) {
            const uint32_t p = pic.pixel(100, y);
            ASSERT_TRUE(p == kWhite || p == kBlack) << "column 100 row " << y << " " << name_of(p);
        }
    }
}

// Odd sizes and values draw inside the picture without touching memory
// outside it (checked under AddressSanitizer) and use only the four colours.
TEST(SpectrumPicture, DegenerateSizesAndExtremeValuesStayInside) {
    struct Size {
        int32_t w;
        int32_t h;
    };
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> values(600);
    for (size_t i = 0; i < values.size(); ++i) values[i] = i % 4 == 0 ? hi : i % 4 == 1 ? 3 : i % 4 == 2 ? lo : 99000;
    for (const Size size : {Size{0, 0}, Size{1, 1}, Size{513, 1}, Size{1, 105}, Size{513, 10}, Size{513, 9},
                            Size{513, 25}, Size{120, 30}, Size{-5, 105}, Size{513, -1}}) {
        SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h);
        SpectrumPicture pic(size.w, size.h);
        std::fill(pic.pixels.begin(), pic.pixels.end(), kJunk);
        spectrum_draw(values.data(), 0, static_cast<int32_t>(values.size()), edges(-3, 1000000), pic);
        for (const uint32_t p : pic.pixels) {
            ASSERT_TRUE(p == kBlack || p == kLime || p == kRed || p == kWhite) << name_of(p);
        }
    }
    // A short picture: markers and grid run upward from row 10 toward h - 20.
    SpectrumPicture short_pic(513, 25);
    spectrum_draw(nullptr, 0, 0, edges(300, 2400), short_pic);
    Expected want(513, 25);
    want.marker(300);
    want.marker(2400);
    want.grid();
    EXPECT_EQ(differences(short_pic, want), "");
}

}  // namespace
}  // namespace vortane
