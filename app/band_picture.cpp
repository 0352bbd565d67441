// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/band_picture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "spectrum/band_analysis.h"

namespace vortane {

namespace {

constexpr float kFloorFollow = 0.05f;  // share of a new line's floor in the followed floor

// A grid step that leaves at least min_px between lines.
double grid_step(double width_hz, int columns, int min_px) {
    for (const double step : {50.0, 100.0, 200.0, 500.0, 1000.0}) {
        if (step * columns / width_hz >= min_px) return step;
    }
    return 1000.0;
}

}  // namespace

BandPicture::BandPicture(QWidget* parent) : QWidget(parent), line_(kBandBins, kBandFloorDb) {
    setObjectName(QStringLiteral("band_picture"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 200);
    setToolTip(QStringLiteral("Click tunes; with Notch on, a right click places or removes a notch. "
                              "Wheel or +/- zooms around the pitch, 0 shows the whole band."));
    levels_ = band_levels(floor_db_, range_db_, offset_db_);
}

QRect BandPicture::spectrum_area() const {
    const int h = std::max(kLanes * kLane + 40, (height() - kScaleHeight) * 2 / 5);
    return {kLeft, 0, columns(), h};
}

QRect BandPicture::trace_area() const {
    const QRect s = spectrum_area();
    return s.adjusted(0, kLanes * kLane, 0, 0);
}

QRect BandPicture::scale_area() const {
    const QRect s = spectrum_area();
    return {kLeft, s.bottom() + 1, columns(), kScaleHeight};
}

QRect BandPicture::waterfall_area() const {
    const QRect s = scale_area();
    return {kLeft, s.bottom() + 1, columns(), std::max(0, height() - s.bottom() - 1)};
}

int BandPicture::x_of(double hz) const { return kLeft + hz_column(span_, columns(), hz); }

void BandPicture::set_span(const BandSpan& span) {
    if (span.lo_hz == span_.lo_hz && span.hi_hz == span_.hi_hz) return;
    span_ = span;
    update();
}

void BandPicture::set_levels(float range_db, float offset_db) {
    range_db_ = range_db;
    offset_db_ = offset_db;
    levels_ = band_levels(floor_db_, range_db_, offset_db_);
    update();
}

void BandPicture::set_waterfall(int speed, float contrast) {
    speed_ = std::max(1, speed);
    contrast_ = contrast;
}

void BandPicture::set_marks(const BandMarks& marks) {
    marks_ = marks;
    update();
}

void BandPicture::add_line(const float* db) {
    std::copy(db, db + kBandBins, line_.begin());
    // The level range follows the noise floor slowly, so it does not pump.
    const float floor = band_noise_floor(db, span_);
    floor_db_ = have_floor_ ? floor_db_ + kFloorFollow * (floor - floor_db_) : floor;
    have_floor_ = true;
    levels_ = band_levels(floor_db_, range_db_, offset_db_);

    const int cols = columns();
    columns_.resize(static_cast<size_t>(cols));
    band_columns(line_.data(), span_, cols, columns_.data());
    if (rows_ > 0 && line_count_++ % speed_ == 0) {
        top_row_ = (top_row_ + rows_ - 1) % rows_;
        auto* row = reinterpret_cast<QRgb*>(waterfall_.scanLine(top_row_));
        const int w = std::min(cols, waterfall_.width());
        for (int x = 0; x < w; ++x) row[x] = waterfall_colour(levels_, columns_[static_cast<size_t>(x)], contrast_);
    }
    update();
}

void BandPicture::resizeEvent(QResizeEvent*) {
    // A new size starts the waterfall afresh.
    rows_ = std::max(1, waterfall_area().height());
    waterfall_ = QImage(columns(), rows_, QImage::Format_RGB32);
    waterfall_.fill(Qt::black);
    top_row_ = 0;
    columns_.assign(static_cast<size_t>(columns()), kBandFloorDb);
    band_columns(line_.data(), span_, columns(), columns_.data());
}

void BandPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (static_cast<int>(columns_.size()) != columns()) {
        columns_.resize(static_cast<size_t>(columns()));
        band_columns(line_.data(), span_, columns(), columns_.data());
    }
    // Waterfall: newest row at the top.
    const QRect wf = waterfall_area();
    if (!waterfall_.isNull()) {
        const int first = rows_ - top_row_;
        p.drawImage(QPoint(wf.left(), wf.top()), waterfall_, QRect(0, top_row_, waterfall_.width(), first));
        if (top_row_ > 0) p.drawImage(QPoint(wf.left(), wf.top() + first), waterfall_, QRect(0, 0, waterfall_.width(), top_row_));
    }
    // The pass band, shaded behind everything in the spectrum.
    const QRect tr = trace_area();
    if (marks_.show_edges) {
        const int a = x_of(marks_.edge_low);
        const int b = x_of(marks_.edge_high);
        p.fillRect(QRect(QPoint(std::max(a, kLeft), tr.top()), QPoint(std::min(b, width() - 1), tr.bottom())),
                   QColor(255, 255, 255, 34));
    }
    draw_grid(p);
    draw_trace(p);
    draw_marks(p);
}

void BandPicture::draw_grid(QPainter& p) const {
    const QRect tr = trace_area();
    const QRect sc = scale_area();
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    // Levels: a line every 10 dB with its label in the left margin.
    p.setPen(QPen(QColor::fromRgb(kGrid), 1));
    const float top_db = levels_.bottom + levels_.range;
    for (float db = std::ceil(levels_.bottom / 10.0f) * 10.0f; db <= top_db; db += 10.0f) {
        const int y = tr.bottom() - static_cast<int>(std::lround(levels_.fraction(db) * (tr.height() - 1)));
        p.setPen(QPen(QColor::fromRgb(kGrid), 1));
        p.drawLine(kLeft, y, width() - 1, y);
        p.setPen(QColor(180, 180, 180));
        p.drawText(QRect(0, y - 6, kLeft - 3, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(db, 'f', 0));
    }
    // Frequencies: solid grey lines through spectrum and waterfall, labels on
    // their own scale between the two, never under the trace.
    const double step = grid_step(span_.width(), columns(), 70);
    for (double hz = std::ceil(span_.lo_hz / step) * step; hz <= span_.hi_hz; hz += step) {
        const int x = x_of(hz);
        p.setPen(QPen(QColor::fromRgb(kGrid), 1));
        p.drawLine(x, tr.top(), x, tr.bottom());
        p.setPen(QColor(200, 200, 200));
        const QString label = step >= 1000.0 ? QString::number(hz / 1000.0, 'f', 0) + QStringLiteral(" kHz")
                                             : QString::number(hz / 1000.0, 'f', step >= 100.0 ? 1 : 2);
        p.drawText(QRect(x - 40, sc.top(), 80, sc.height()), Qt::AlignCenter, label);
    }
}

void BandPicture::draw_trace(QPainter& p) const {
    const QRect tr = trace_area();
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(columns_.size()));
    for (size_t x = 0; x < columns_.size(); ++x) {
        const double y = tr.bottom() - levels_.fraction(columns_[x]) * (tr.height() - 1);
        line << QPointF(kLeft + static_cast<double>(x) + 0.5, y);
    }
    p.setPen(QPen(QColor::fromRgb(kTrace), 1));
    p.drawPolyline(line);
}

void BandPicture::draw_marks(QPainter& p) const {
    const QRect tr = trace_area();
    const int top = spectrum_area().top();
    auto lane_y = [top](int lane) { return top + lane * kLane; };
    auto visible = [this](double hz) { return hz > 0.0 && hz >= span_.lo_hz && hz <= span_.hi_hz; };
    p.setRenderHint(QPainter::Antialiasing, false);

    // Edges: solid red lines over the trace area.
    if (marks_.show_edges) {
        p.setPen(QPen(QColor::fromRgb(kEdge), 1));
        for (const int32_t e : {marks_.edge_low, marks_.edge_high}) {
            if (visible(e)) p.drawLine(x_of(e), tr.top(), x_of(e), tr.bottom());
        }
    }
    // The peaking filter: a cyan bar as wide as it, along the trace area's foot.
    if (visible(marks_.apf)) {
        const int a = x_of(marks_.apf - marks_.apf_width / 2.0);
        const int b = std::max(a + 2, x_of(marks_.apf + marks_.apf_width / 2.0));
        p.fillRect(QRect(QPoint(a, tr.bottom() - 4), QPoint(b, tr.bottom())), QColor::fromRgb(kApf));
    }
    // Notches: wide solid lines, the manual ones yellow (3 px), the tracking
    // ones orange (2 px), each with its glyph in its lane.
    for (const int32_t n : marks_.notches) {
        if (!visible(n)) continue;
        const int x = x_of(n);
        p.fillRect(QRect(x - 1, tr.top(), 3, tr.height()), QColor::fromRgb(kNotch));
        p.setPen(QPen(QColor::fromRgb(kNotch), 2));
        p.drawLine(x - 3, lane_y(2) + 1, x + 3, lane_y(2) + kLane - 2);
        p.drawLine(x - 3, lane_y(2) + kLane - 2, x + 3, lane_y(2) + 1);
    }
    for (const int32_t n : marks_.tracked_notches) {
        if (!visible(n)) continue;
        const int x = x_of(n);
        p.fillRect(QRect(x, tr.top(), 2, tr.height()), QColor::fromRgb(kTrackedNotch));
        p.setPen(QPen(QColor::fromRgb(kTrackedNotch), 1));
        p.drawRect(QRect(x - 3, lane_y(3) + 1, 6, kLane - 3));
    }
    // The pitch: a thin white line on top of the notches, and a triangle.
    if (visible(marks_.pitch)) {
        const int x = x_of(marks_.pitch);
        p.setPen(QPen(QColor::fromRgb(kPitch), 1));
        p.drawLine(x, tr.top(), x, tr.bottom() - 6);
        p.setBrush(QColor::fromRgb(kPitch));
        p.drawPolygon(QPolygon({QPoint(x - 4, lane_y(0) + 1), QPoint(x + 4, lane_y(0) + 1), QPoint(x, lane_y(0) + kLane - 1)}));
        p.setBrush(Qt::NoBrush);
    }
    // The tracked tone: a magenta diamond in its lane and a short stem, so it
    // never hides the pitch or the peaking filter.
    if (visible(marks_.tracked_tone)) {
        const int x = x_of(marks_.tracked_tone);
        p.setPen(QPen(QColor::fromRgb(kTone), 1));
        p.setBrush(QColor::fromRgb(kTone));
        p.drawPolygon(QPolygon({QPoint(x, lane_y(1)), QPoint(x + 4, lane_y(1) + 4), QPoint(x, lane_y(1) + 8),
                                QPoint(x - 4, lane_y(1) + 4)}));
        p.setBrush(Qt::NoBrush);
        p.drawLine(x + 1, tr.top(), x + 1, tr.top() + 12);
    }
    // Reported signals: a dot and the label in the last lane.
    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    for (const BandSignal& s : marks_.spots) {
        if (!visible(s.hz)) continue;
        const int x = x_of(s.hz);
        p.setPen(QColor::fromRgb(kSignal));
        p.setBrush(QColor::fromRgb(kSignal));
        p.drawEllipse(QPoint(x, lane_y(4) + 4), 3, 3);
        p.setBrush(Qt::NoBrush);
        if (!s.label.empty())
            p.drawText(QRect(x + 5, lane_y(4) - 1, 80, kLane + 2), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(s.label));
    }
}

void BandPicture::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const double x = event->position().x() - kLeft;
    if (x < 0.0) return;
    // The column's middle, as the narrow spectrum's click takes its column.
    const double hz = column_hz(span_, columns(), std::floor(x) + 0.5);
    emit clicked(event->button(), hz);
}

void BandPicture::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) emit zoom(dy > 0 ? 1 : -1);
    event->accept();
}

void BandPicture::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: emit zoom(1); return;
        case Qt::Key_Minus: emit zoom(-1); return;
        case Qt::Key_0: emit zoom(0); return;
        default: QWidget::keyPressEvent(event);
    }
}

}  // namespace vortane
