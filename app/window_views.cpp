// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_views.h"

#include <QLabel>
#include <QListWidget>

#include "app/dsp_panel.h"
#include "app/main_window.h"
#include "app/message_box.h"

namespace vortane {

namespace {

// Turns the audio control's calls into changes of the form's widgets and reads the user's picks
// back from its lists. The control keeps a table beside each list and looks a picked row up by its
// index, so rows must stay in the order they were added: sorting a list or inserting a row
// elsewhere would open the wrong device.
constexpr int kDeviceRowHeight = 19;

void add_row(QListWidget* list, const std::string& name) {
    // Giving the list as parent appends the item and hands its ownership to the list.
    auto* item = new QListWidgetItem(QString::fromStdString(name), list);
    item->setSizeHint(QSize(0, kDeviceRowHeight));
}

int selected_row(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    // With nothing selected, -1 makes the audio control fall back to the default device. A row
    // that is current but not selected does not count.
    return items.isEmpty() ? -1 : list->row(items.front());
}

void paint_panel(QLabel* panel, const QColor& colour) {
    // Works on a copy, so that only the background changes and the label's text colour is kept.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

}  // namespace

void WindowAudioView::clear_device_lists() {
    form_.input_list->clear();
    form_.output_list->clear();
}

void WindowAudioView::add_input_row(const std::string& name) { add_row(form_.input_list, name); }

void WindowAudioView::add_output_row(const std::string& name) { add_row(form_.output_list, name); }

int WindowAudioView::selected_input_row() const { return selected_row(form_.input_list); }

int WindowAudioView::selected_output_row() const { return selected_row(form_.output_list); }

void WindowAudioView::show_on() {
    paint_panel(form_.on_off_indicator, QColor(255, 0, 0));
    form_.on_off_indicator->setText(QStringLiteral("ON"));
}

void WindowAudioView::show_off() {
    paint_panel(form_.on_off_indicator, QColor(0, 255, 0));
    form_.on_off_indicator->setText(QStringLiteral("OFF"));
    // The status line agrees at once, also before a message box that follows.
    form_.dsp_panel->set_status(QStringLiteral("Stopped"));
}

void WindowAudioView::show_message(const std::string& text) {
    show_message_box(QString::fromStdString(text));
}

}  // namespace vortane
