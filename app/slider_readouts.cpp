// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/slider_readouts.h"

#include <QLabel>
#include <QSlider>

#include <string_view>

#include "app/window_fonts.h"
#include "receiver/receiver_options.h"

namespace vortane {

namespace {

constexpr int kReadoutHeight = 14;

// A slider's readout from its row of the receiver model's table; a slider
// of no row, or a row without a readout, shows the bare value.
QString format_of(const QString& slider) {
    for (const OptionRow& row : option_rows()) {
        if (slider.toStdString() == row.widget && *row.readout != '\0') return QString::fromLatin1(row.readout);
    }
    return QStringLiteral("%1");
}

}  // namespace

void add_slider_readouts(QWidget* panel) {
    for (QSlider* slider : panel->findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) {
        if (slider->objectName().isEmpty()) continue;
        auto* readout = new QLabel(panel);
        readout->setObjectName(slider->objectName() + QStringLiteral("_value"));
        // A little wider than the slider ("width 80 Hz" is): centred, it still reads as the slider's.
        readout->setGeometry(slider->x() - 6, slider->y() + slider->height(), slider->width() + 12, kReadoutHeight);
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
