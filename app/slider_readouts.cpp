// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/slider_readouts.h"

#include <QLabel>
#include <QSlider>

#include <string_view>

#include "app/window_fonts.h"

namespace vortane {

namespace {

constexpr int kReadoutHeight = 14;

struct Readout {
    std::string_view slider;
    const char* format;  // %1: the value
};

// Sliders not named here show the bare value.
constexpr Readout kReadouts[] = {
    {"tb_nb", "NB %1"},
    {"tb_nr2", "NR2 %1 dB"},
    {"tb_apf_gain", "gain %1 dB"},
    {"tb_apf_width", "width %1 Hz"},
    {"tb_volume", "%1 dB"},
};

QString format_of(const QString& slider) {
    for (const Readout& r : kReadouts) {
        if (slider.toStdString() == r.slider) return QString::fromLatin1(r.format);
    }
    return QStringLiteral("%1");
}

}  // namespace

void add_slider_readouts(QWidget* panel) {
    for (QSlider* slider : panel->findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) {
        if (slider->objectName().isEmpty()) continue;
        auto* readout = new QLabel(panel);
        readout->setObjectName(slider->objectName() + QStringLiteral("_value"));
        readout->setGeometry(slider->x(), slider->y() + slider->height(), slider->width(), kReadoutHeight);
        readout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        apply_font(readout, FontTag::f10);
        const QString format = format_of(slider->objectName());
        auto show = [readout, format](int value) { readout->setText(format.arg(value)); };
        show(slider->value());
        QObject::connect(slider, &QSlider::valueChanged, readout, show);
        readout->show();
    }
}

}  // namespace vortane
