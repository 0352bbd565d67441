// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band view's picture: a spectrum in dB over a kHz scale, with a
// waterfall below, and the marks of the pass band, the pitch, the notches,
// the peaking filter, the tracked tone and reported signals. Each mark has
// its own colour and its own lane of glyphs at the top, so marks at the same
// frequency, or on a grid line, stay readable. Painted on the user-interface
// thread from the lines the model's band analysis makes.
#include <QImage>
#include <QWidget>

#include <vector>

#include "spectrum/band_marks.h"
#include "spectrum/band_span.h"

namespace vortane {

class BandPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeft = 36;       // the dB labels' margin
    static constexpr int kLane = 9;        // a lane of glyphs
    static constexpr int kLanes = 5;       // pitch, tracked tone, notch, tracking notch, signals
    static constexpr int kScaleHeight = 16;  // the kHz labels, between spectrum and waterfall

    // Colours of the marks (0xAARRGGBB).
    static constexpr QRgb kTrace = 0xff00e000;
    static constexpr QRgb kGrid = 0xff464646;
    static constexpr QRgb kEdge = 0xffff0000;
    static constexpr QRgb kPitch = 0xffffffff;
    static constexpr QRgb kTone = 0xffff00ff;
    static constexpr QRgb kNotch = 0xffffff00;
    static constexpr QRgb kTrackedNotch = 0xffffa500;
    static constexpr QRgb kApf = 0xff00ffff;
    static constexpr QRgb kSignal = 0xff78b4ff;

    explicit BandPicture(QWidget* parent);

    void set_span(const BandSpan& span);
    void set_levels(float range_db, float offset_db);
    void set_waterfall(int speed, float contrast);
    void set_marks(const BandMarks& marks);
    // A new line of the analysis (kBandBins levels in dBFS).
    void add_line(const float* db);

    const BandSpan& span() const { return span_; }
    const BandLevels& levels() const { return levels_; }
    int columns() const { return std::max(1, width() - kLeft); }
    // Areas, in the widget's pixels.
    QRect spectrum_area() const;  // lanes and trace
    QRect trace_area() const;
    QRect scale_area() const;
    QRect waterfall_area() const;
    // The column of a frequency, in the widget's pixels.
    int x_of(double hz) const;
    int waterfall_rows() const { return rows_; }
    int lines_shown() const { return line_count_; }

signals:
    void clicked(Qt::MouseButton button, double hz);
    void zoom(int steps);  // > 0 narrower, < 0 wider, 0 the whole band

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void draw_grid(class QPainter& p) const;
    void draw_marks(class QPainter& p) const;
    void draw_trace(class QPainter& p) const;

    BandSpan span_;
    BandLevels levels_;
    float range_db_ = 60.0f;
    float offset_db_ = 0.0f;
    bool have_floor_ = false;
    float floor_db_ = -120.0f;
    int speed_ = 1;
    float contrast_ = 1.0f;
    int line_count_ = 0;
    BandMarks marks_;
    std::vector<float> line_;
    std::vector<float> columns_;
    QImage waterfall_;  // a ring of rows: newest at top_row_
    int rows_ = 0;
    int top_row_ = 0;
};

}  // namespace vortane
