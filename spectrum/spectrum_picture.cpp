// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spectrum_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vortane {

namespace {

__extension__ typedef __int128 Wide;  // exact start of a clipped line whatever its length

// Points further out than this are pulled in to it. A trace point only gets
// there with a picture tens of thousands of rows high; below that the drawing
// is exact for every 32-bit value.
constexpr int64_t kFar = int64_t{1} << 30;

enum class PenStyle { solid, dot };

// A minimal canvas over the picture's pixels with the pen semantics the
// drawing relies on: move_to sets the pen position; line_to paints from the
// pen position up to but not including the end point, then leaves the pen
// there. Pixels outside the picture are dropped.
//
// Lines are rasterised Bresenham-style along the longer axis: for the t-th
// pixel (t = 0 at the start point) the offset along the shorter axis is
// t * minor / major rounded to the nearest integer; an exact half rounds
// toward the start point. Vertical and horizontal lines are exact.
//
// The dotted pen paints 3 pixels in the pen colour and 3 in black, starting
// with colour at the line's first pixel (counted even when clipped away).
class Canvas {
public:
    explicit Canvas(SpectrumPicture& pic) : pic_(pic) {}

    void set_pen(uint32_t colour, PenStyle style) {
        colour_ = colour;
        style_ = style;
    }

    void move_to(int64_t x, int64_t y) {
        pen_x_ = x;
        pen_y_ = y;
    }

    void line_to(int64_t x1, int64_t y1) {
        const int64_t x0 = pen_x_;
        const int64_t y0 = pen_y_;
        pen_x_ = x1;
        pen_y_ = y1;

        const int64_t dx = x1 - x0;
        const int64_t dy = y1 - y0;
        const int64_t adx = dx < 0 ? -dx : dx;
        const int64_t ady = dy < 0 ? -dy : dy;
        if (adx == 0 && ady == 0) return;

        const bool x_major = adx >= ady;
        const int64_t n = x_major ? adx : ady;  // pixels painted: t = 0..n-1
        const int64_t m = x_major ? ady : adx;
        const int64_t major_dir = (x_major ? dx : dy) < 0 ? -1 : 1;
        const int64_t minor_dir = (x_major ? dy : dx) < 0 ? -1 : 1;
        const int64_t major0 = x_major ? x0 : y0;
        const int64_t minor0 = x_major ? y0 : x0;
        const int64_t major_size = x_major ? pic_.width : pic_.height;
        const int64_t minor_size = x_major ? pic_.height : pic_.width;

        // Steps t whose major coordinate lies inside the picture: this keeps
        // the cost bounded by the picture size however far the ends lie.
        int64_t t_lo = 0;
        int64_t t_hi = n;
        if (major_dir > 0) {
            t_lo = std::max<int64_t>(t_lo, -major0);
            t_hi = std::min<int64_t>(t_hi, major_size - major0);
        } else {
            t_lo = std::max<int64_t>(t_lo, major0 - major_size + 1);
            t_hi = std::min<int64_t>(t_hi, major0 + 1);
        }
        if (t_lo >= t_hi) return;

        // Minor offset k(t) = floor((2*t*m + n - 1) / (2*n)): nearest, halves
        // toward the start. Computed once for t_lo, then stepped with the
        // remainder as the error term.
        const int64_t two_n = 2 * n;
        const int64_t two_m = 2 * m;
        const Wide num = static_cast<Wide>(2) * t_lo * m + (n - 1);
        int64_t k = static_cast<int64_t>(num / two_n);
        int64_t rem = static_cast<int64_t>(num % two_n);

        for (int64_t t = t_lo; t < t_hi; ++t) {
            const int64_t minor = minor0 + minor_dir * k;
            if (minor_dir > 0 ? minor >= minor_size : minor < 0) break;  // left for good
            if (minor >= 0 && minor < minor_size) {
                const int64_t major = major0 + major_dir * t;
                plot(x_major ? major : minor, x_major ? minor : major, t);
            }
            rem += two_m;
            if (rem >= two_n) {
                rem -= two_n;
                ++k;
            }
        }
    }

private:
    void plot(int64_t x, int64_t y, int64_t t) {
        const bool on = style_ == PenStyle::solid || (t / 3) % 2 == 0;
        pic_.pixels[static_cast<size_t>(y) * static_cast<size_t>(pic_.width) + static_cast<size_t>(x)] =
            on ? colour_ : kBlack;  // dot gaps are opaque background
    }

    SpectrumPicture& pic_;
    int64_t pen_x_ = 0;  // a fresh picture's pen starts at the top-left corner
    int64_t pen_y_ = 0;
    uint32_t colour_ = kBlack;
    PenStyle style_ = PenStyle::solid;
};

// Row of a value: 0 just below the picture (y = h), 100000 at y = 10, in
// single precision and truncated toward zero like the rest of the display.
int64_t trace_row(int32_t value, int32_t r, float scale) {
    const float v = static_cast<float>(value);
    const float q = v / scale;
    const float d = static_cast<float>(r) - q;
    const float far = static_cast<float>(kFar);
    int64_t row;
    if (d >= far) {
        row = kFar;
    } else if (d <= -far) {
        row = -kFar;
    } else if (d == d) {
        row = static_cast<int64_t>(d);  // truncation toward zero
    } else {
        row = kFar;  // not reachable with finite values; treated as below the picture
    }
    return row + 10;
}

}  // namespace

void spectrum_draw(const int32_t* values, int32_t first, int32_t end, const SpectrumMarks& marks,
                   SpectrumPicture& target) {
    const int32_t w = target.width;
    const int32_t h = target.height;
    if (w <= 0 || h <= 0) return;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (target.pixels.size() < count) return;

    std::fill(target.pixels.begin(), target.pixels.begin() + static_cast<std::ptrdiff_t>(count), kBlack);

    Canvas canvas(target);

    // Trace, joined point to point from the pen's start at (0, 0).
    canvas.set_pen(marks.clipped ? kRed : kLime, PenStyle::solid);
    const int32_t r = h - 10;
    const float scale = 100000.0f / static_cast<float>(r);
    if (values != nullptr) {
        int64_t x = 0;
        for (int32_t i = first; i < end; ++i, ++x) canvas.line_to(x, trace_row(values[i], r, scale));
    }

    // Pass-band edges over the trace, at 10 Hz per column.
    const int64_t top = 10;
    const int64_t bottom = static_cast<int64_t>(h) - 20;
    if (marks.show_edges) {
        canvas.set_pen(kRed, PenStyle::solid);
        for (const int32_t edge : {marks.edge_low, marks.edge_high}) {
            canvas.move_to(edge / 10, top);
            canvas.line_to(edge / 10, bottom);
        }
    }

    // Dotted grid every 1000 Hz over the trace and the edges.
    canvas.set_pen(kWhite, PenStyle::dot);
    for (int64_t x = 100; x < 500; x += 100) {
        canvas.move_to(x, top);
        canvas.line_to(x, bottom);
    }

    // The stages' marks go over the grid, so one on a grid line stays whole:
    // notches as solid yellow lines, tracking notches as solid orange ones
    // (they come and go by themselves), the tracked CW tone as a magenta line
    // (its offset from the pitch, a few hertz, the window shows as text), and
    // the peaking filter's centre as a cyan tick in the rows above all of them.
    canvas.set_pen(kYellow, PenStyle::solid);
    for (const int32_t notch : marks.notches) {
        if (notch <= 0) continue;
        canvas.move_to(notch / 10, top);
        canvas.line_to(notch / 10, bottom);
    }
    canvas.set_pen(kOrange, PenStyle::solid);
    for (const int32_t notch : marks.tracked_notches) {
        if (notch <= 0) continue;
        canvas.move_to(notch / 10, top);
        canvas.line_to(notch / 10, bottom);
    }
    if (marks.tracked_tone > 0) {
        canvas.set_pen(kMagenta, PenStyle::solid);
        canvas.move_to(marks.tracked_tone / 10, top);
        canvas.line_to(marks.tracked_tone / 10, bottom);
    }
    if (marks.peak_centre > 0) {
        canvas.set_pen(kCyan, PenStyle::solid);
        canvas.move_to(marks.peak_centre / 10, 0);
        canvas.line_to(marks.peak_centre / 10, top);
    }
}

}  // namespace vortane
