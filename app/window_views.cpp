// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_views.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include "app/dsp_panel.h"
#include "app/main_window.h"
#include "app/message_box.h"

namespace vortane {

namespace {

constexpr int kDeviceRowHeight = 19;

void add_row(QListWidget* list, const std::string& name) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), list);
    item->setSizeHint(QSize(0, kDeviceRowHeight));
}

int selected_row(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

void paint_panel(QLabel* panel, const QColor& colour) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

}  // namespace

QLabel* WindowControlView::label_of(ControlLabel label) const {
    switch (label) {
        case ControlLabel::mode: return form_.Label6;
        case ControlLabel::cw_width: return form_.Label4;
        case ControlLabel::ssb_low: return form_.Label10;
        case ControlLabel::ssb_high: return form_.Label11;
    }
    return form_.Label6;
}

QSlider* WindowControlView::bar_of(ControlBar bar) const {
    switch (bar) {
        case ControlBar::cw: return form_.tb_cw;
        case ControlBar::ssb_low: return form_.tb_ssb_1;
        case ControlBar::ssb_high: return form_.tb_ssb_2;
    }
    return form_.tb_cw;
}

QComboBox* WindowControlView::box_of(ControlBox box) const {
    return box == ControlBox::pitch ? form_.cb_pitch : form_.cb_avg;
}

void WindowControlView::set_label(ControlLabel label, const std::string& text) {
    QLabel* target = label_of(label);
    target->setText(QString::fromStdString(text));
    target->adjustSize();  // labels size themselves to their text
}

int32_t WindowControlView::bar_position(ControlBar bar) const { return bar_of(bar)->value(); }

void WindowControlView::set_bar_position(ControlBar bar, int32_t position) {
    bar_of(bar)->setValue(position);
}

std::string WindowControlView::box_text(ControlBox box) const {
    return box_of(box)->currentText().toStdString();
}

void WindowControlView::set_box_text(ControlBox box, const std::string& text) {
    box_of(box)->setEditText(QString::fromStdString(text));
}

void WindowAudioView::clear_device_lists() {
    form_.list_input->clear();
    form_.list_output->clear();
}

void WindowAudioView::add_input_row(const std::string& name) { add_row(form_.list_input, name); }

void WindowAudioView::add_output_row(const std::string& name) { add_row(form_.list_output, name); }

int WindowAudioView::selected_input_row() const { return selected_row(form_.list_input); }

int WindowAudioView::selected_output_row() const { return selected_row(form_.list_output); }

void WindowAudioView::show_on() {
    paint_panel(form_.p_on_off, QColor(255, 0, 0));
    form_.p_on_off->setText(QStringLiteral("ON"));
}

void WindowAudioView::show_off() {
    paint_panel(form_.p_on_off, QColor(0, 255, 0));
    form_.p_on_off->setText(QStringLiteral("OFF"));
    // The status line agrees at once, also before a message box that follows.
    form_.GroupBoxDsp->set_status(QStringLiteral("Stopped"));
}

void WindowAudioView::show_message(const std::string& text) {
    show_message_box(QString::fromStdString(text));
}

}  // namespace vortane
