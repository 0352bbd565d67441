// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/spectrum_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace vortane {

SpectrumBox::SpectrumBox(QWidget* parent) : QWidget(parent) {}

void SpectrumBox::show_picture(const SpectrumPicture& picture) {
    if (image_.width() != picture.width || image_.height() != picture.height) {
        image_ = QImage(picture.width, picture.height, QImage::Format_RGB32);
    }
    const size_t row_bytes = static_cast<size_t>(picture.width) * sizeof(uint32_t);
    for (int32_t y = 0; y < picture.height; ++y) {
        std::memcpy(image_.scanLine(y), &picture.pixels[static_cast<size_t>(y) * picture.width],
                    row_bytes);
    }
    update();
}

void SpectrumBox::set_scale_labels(bool on) {
    labels_ = on;
    update();
}

void SpectrumBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    // The frequencies beside the tops of the 1000 Hz grid lines, on both
    // scales: in the rows above the trace area, where the trace of a signal
    // below full scale never runs.
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    const int h = image_.height();
    for (int k = 1; k <= 4; ++k) {
        painter.drawText(QRect(k * 100 + 2, 0, 24, 10), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1k").arg(k));
    }
    if (!labels_) return;
    // The trace area runs from 0 dBFS at row 10 to -100 dBFS at the bottom.
    painter.drawText(QRect(image_.width() - 52, 0, 50, 11), Qt::AlignRight | Qt::AlignTop, QStringLiteral("0 dBFS"));
    const int middle = 10 + (h - 10) / 2;
    painter.drawText(QRect(image_.width() - 52, middle - 6, 50, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("-50"));
}

void SpectrumBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

}  // namespace vortane
