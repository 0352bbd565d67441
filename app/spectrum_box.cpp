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

void SpectrumBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void SpectrumBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

}  // namespace vortane
