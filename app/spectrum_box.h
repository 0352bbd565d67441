// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum area: shows the latest finished spectrum picture as it is and
// reports mouse presses. Before the first picture it draws nothing, so the
// window's background shows through.
#include <QImage>
#include <QWidget>

#include "spectrum/spectrum_picture.h"

namespace vortane {

class SpectrumBox : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumBox(QWidget* parent = nullptr);

    // Copies the picture and repaints.
    void show_picture(const SpectrumPicture& picture);
    // The decibel scale's labels: the level of the top and of the middle of
    // the trace area. The frequencies, "1k" .. "4k" under the grid lines,
    // are shown on both scales.
    void set_scale_labels(bool on);
    bool scale_labels() const { return labels_; }
    const QImage& image() const { return image_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
    bool labels_ = false;
};

}  // namespace vortane
