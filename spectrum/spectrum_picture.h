// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum picture: black field, the smoothed spectrum as a lime (or, after
// a block that came near full scale, red) line, the pass-band edges as red
// vertical lines, and a dotted white grid every 1000 Hz. Drawn into a
// preallocated pixel buffer without allocating, so it can run on the audio thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortane {

inline constexpr int32_t kPictureWidth = 513;
inline constexpr int32_t kPictureHeight = 105;

// Pixels as 0xffRRGGBB (the layout of QImage::Format_RGB32), row by row.
inline constexpr uint32_t kBlack = 0xff000000u;
inline constexpr uint32_t kLime = 0xff00ff00u;
inline constexpr uint32_t kRed = 0xffff0000u;
inline constexpr uint32_t kWhite = 0xffffffffu;
inline constexpr uint32_t kYellow = 0xffffff00u;  // manual notches
inline constexpr uint32_t kCyan = 0xff00ffffu;    // the peaking filter's centre
inline constexpr uint32_t kMagenta = 0xffff00ffu; // the tracked CW tone
inline constexpr uint32_t kOrange = 0xffffa500u;  // tracking notches

inline constexpr int32_t kMaxNotchMarks = 4;

struct SpectrumPicture {
    // Not explicit: containers value-initialise pictures with {} (e.g. std::array<SpectrumPicture, 3>{}).
    SpectrumPicture() : SpectrumPicture(kPictureWidth, kPictureHeight) {}
    explicit SpectrumPicture(int32_t w, int32_t h)
        : width(w), height(h), pixels(area(w, h), kBlack) {}

    uint32_t pixel(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;

private:
    // A negative size holds no pixels (and draws nothing) instead of asking for a huge buffer.
    static std::size_t area(int32_t w, int32_t h) {
        return w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
    }
};

// What the picture needs from the filter settings, read once per drawing.
struct SpectrumMarks {
    bool clipped = false;     // the previous block came near full scale: red trace
    bool show_edges = false;  // false in Bypass
    int32_t edge_low = 0;     // Hz
    int32_t edge_high = 0;    // Hz
    // Marks of the noise-fighting stages, drawn only while they are on (Hz; 0 = none).
    int32_t notches[kMaxNotchMarks] = {};
    int32_t tracked_notches[kMaxNotchMarks] = {};
    int32_t peak_centre = 0;
    int32_t tracked_tone = 0;  // the tone the tracker follows, drawn beside the pitch's edges
};

// Draws values[first..end-1] with the marks into target, replacing all of it.
void spectrum_draw(const int32_t* values, int32_t first, int32_t end, const SpectrumMarks& marks,
                   SpectrumPicture& target);

}  // namespace vortane
