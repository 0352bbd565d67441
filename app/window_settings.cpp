// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>

#include "app/dsp_panel.h"
#include "app/filter_buttons.h"
#include "app/input_record_panel.h"
#include "app/main_window.h"
#include "app/pitch_box_guard.h"
#include "control/filter_mode_control.h"

namespace vortane {

namespace {

QString selected_name(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.front()->text();
}

// Picks the row named name; false when there is none.
bool pick_row(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> rows = list->findItems(name, Qt::MatchExactly);
    if (rows.isEmpty()) return false;
    list->setCurrentItem(rows.front(), QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(rows.front());
    return true;
}

// The controls of a group that keep their value, by object name.
template <typename W>
QList<W*> kept(const QWidget* group) {
    QList<W*> out;
    if (group == nullptr) return out;
    for (W* w : group->findChildren<W*>()) {
        if (!w->objectName().isEmpty()) out.push_back(w);
    }
    return out;
}

void save_group(const QWidget* group, QSettings& settings) {
    settings.beginGroup(group->objectName());
    for (const QCheckBox* c : kept<QCheckBox>(group)) settings.setValue(c->objectName(), c->isChecked());
    for (const QSlider* s : kept<QSlider>(group)) settings.setValue(s->objectName(), s->value());
    for (const QSpinBox* s : kept<QSpinBox>(group)) settings.setValue(s->objectName(), s->value());
    for (const QDoubleSpinBox* s : kept<QDoubleSpinBox>(group)) settings.setValue(s->objectName(), s->value());
    for (const QComboBox* c : kept<QComboBox>(group)) {
        if (!c->isEditable()) settings.setValue(c->objectName(), c->currentIndex());
    }
    settings.endGroup();
}

// Levels and choices first, so a stage switched on starts with its own
// settings; the switches last.
void restore_group(QWidget* group, QSettings& settings) {
    settings.beginGroup(group->objectName());
    auto stored = [&](const QWidget* w) { return settings.contains(w->objectName()); };
    for (QSlider* s : kept<QSlider>(group)) {
        if (stored(s)) s->setValue(settings.value(s->objectName()).toInt());
    }
    for (QSpinBox* s : kept<QSpinBox>(group)) {
        if (stored(s)) s->setValue(settings.value(s->objectName()).toInt());
    }
    for (QDoubleSpinBox* s : kept<QDoubleSpinBox>(group)) {
        if (stored(s)) s->setValue(settings.value(s->objectName()).toDouble());
    }
    for (QComboBox* c : kept<QComboBox>(group)) {
        const int index = settings.value(c->objectName(), -1).toInt();
        if (!c->isEditable() && index >= 0 && index < c->count()) c->setCurrentIndex(index);
    }
    for (QCheckBox* c : kept<QCheckBox>(group)) {
        if (stored(c)) c->setChecked(settings.value(c->objectName()).toBool());
    }
    settings.endGroup();
}

// The SSB bars in an order that never crosses them on the way, so neither
// snaps back.
void restore_ssb_bars(TForm1& form, int low, int high) {
    if (low > high) return;
    if (low > form.tb_ssb_2->value()) {
        form.tb_ssb_2->setValue(high);
        form.tb_ssb_1->setValue(low);
    } else {
        form.tb_ssb_1->setValue(low);
        form.tb_ssb_2->setValue(high);
    }
}

bool on_a_screen(const QPoint& point) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(point)) return true;
    }
    return false;
}

}  // namespace

QString settings_file_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vortane/vortane.conf");
}

void save_window_settings(const TForm1& form, QSettings& settings) {
    settings.setValue(QStringLiteral("devices/input"), selected_name(form.list_input));
    settings.setValue(QStringLiteral("devices/output"), selected_name(form.list_output));

    settings.setValue(QStringLiteral("filter/button"), QString::fromLatin1(form.filter_in_use().data(),
                                                                           form.filter_in_use().size()));
    settings.setValue(QStringLiteral("filter/pitch"), form.cb_pitch->currentText().trimmed());
    settings.setValue(QStringLiteral("filter/averaging"), form.cb_avg->currentText().trimmed());
    settings.setValue(QStringLiteral("filter/cw_width"), form.tb_cw->value());
    settings.setValue(QStringLiteral("filter/ssb_low"), form.tb_ssb_1->value());
    settings.setValue(QStringLiteral("filter/ssb_high"), form.tb_ssb_2->value());

    QStringList notches;
    for (const int32_t hz : form.GroupBoxDsp->notches()) notches.push_back(QString::number(hz));
    settings.setValue(QStringLiteral("notches/hz"), notches);
    for (const QWidget* group : form.kept_groups()) save_group(group, settings);

    settings.setValue(QStringLiteral("recorder/folder"), form.input_panel().folder());
    settings.setValue(QStringLiteral("window/position"), form.pos());
}

QStringList restore_window_settings(TForm1& form, QSettings& settings) {
    QStringList notes;
    const struct {
        QListWidget* list;
        const char* key;
        const char* what;
    } devices[] = {{form.list_input, "devices/input", "input"}, {form.list_output, "devices/output", "output"}};
    for (const auto& d : devices) {
        const QString name = settings.value(QString::fromLatin1(d.key)).toString();
        if (!name.isEmpty() && !pick_row(d.list, name)) {
            notes.push_back(QStringLiteral("%1 \u201c%2\u201d not found: default %1 used")
                                .arg(QString::fromLatin1(d.what), name));
        }
    }

    settings.beginGroup(QStringLiteral("filter"));
    if (settings.contains(QStringLiteral("cw_width"))) {
        form.tb_cw->setValue(settings.value(QStringLiteral("cw_width")).toInt());
    }
    if (settings.contains(QStringLiteral("ssb_low")) && settings.contains(QStringLiteral("ssb_high"))) {
        restore_ssb_bars(form, settings.value(QStringLiteral("ssb_low")).toInt(),
                         settings.value(QStringLiteral("ssb_high")).toInt());
    }
    // Values the boxes take: a pitch in the box's range, an averaging of at
    // least 1.
    bool pitch_ok = false;
    const int pitch_hz = settings.value(QStringLiteral("pitch")).toString().trimmed().toInt(&pitch_ok);
    if (pitch_ok && pitch_hz >= kPitchMinHz && pitch_hz <= kPitchMaxHz) {
        form.cb_pitch->setEditText(QString::number(pitch_hz));
        form.cb_pitchChange();
    }
    bool averaging_ok = false;
    const int averaging = settings.value(QStringLiteral("averaging")).toString().trimmed().toInt(&averaging_ok);
    if (averaging_ok && averaging >= 1) {
        form.cb_avg->setEditText(QString::number(averaging));
        form.cb_avgChange();
    }
    const FilterButton* button =
        filter_button_named(settings.value(QStringLiteral("button")).toString().toStdString());
    settings.endGroup();
    if (button != nullptr) (form.*(button->member))->click();

    for (const QString& hz : settings.value(QStringLiteral("notches/hz")).toStringList()) {
        const int32_t value = read_leading_int(hz.toStdString());
        if (value > 0) form.GroupBoxDsp->add_notch(value);
    }
    for (QWidget* group : form.kept_groups()) restore_group(group, settings);

    const QString folder = settings.value(QStringLiteral("recorder/folder")).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) form.input_panel().set_folder(folder);

    const QPoint position = settings.value(QStringLiteral("window/position"), QPoint(-1, -1)).toPoint();
    if (on_a_screen(position)) form.move(position);
    return notes;
}

}  // namespace vortane
