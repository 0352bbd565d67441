// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/apply_options.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <utility>

#include "app/filter_buttons.h"
#include "app/main_window.h"

namespace vortane {

namespace {

// The first row whose text contains part, in any letter case; -1 if none.
int matching_row(const QListWidget* list, const std::string& part) {
    const QString wanted = QString::fromStdString(part);
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().contains(wanted, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

int required_row(const QListWidget* list, const std::string& option, const std::string& part) {
    const int row = matching_row(list, part);
    if (row >= 0) return row;
    std::string names;
    for (int r = 0; r < list->count(); ++r) {
        if (!names.empty()) names += ", ";
        names += list->item(r)->text().toStdString();
    }
    throw CommandLineError(option + " " + part + ": no device row contains '" + part + "' (rows: " +
                           (names.empty() ? "none" : names) + ")");
}

void select_row(QListWidget* list, int row) {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
}

QPushButton* preset_button(TForm1& form, const std::string& name) {
    if (const FilterButton* row = filter_button_named(name)) return form.*(row->member);
    throw CommandLineError("--preset: '" + name + "' is not a preset");
}

}  // namespace

void apply_options(TForm1& form, const WindowOptions& options) {
    // Every check first, so a bad name leaves the window as it started.
    const int input_row = options.input ? required_row(form.input_list, "--input", *options.input) : -1;
    const int output_row = options.output ? required_row(form.output_list, "--output", *options.output) : -1;
    QPushButton* preset = options.preset ? preset_button(form, *options.preset) : nullptr;

    if (input_row >= 0) select_row(form.input_list, input_row);
    if (output_row >= 0) select_row(form.output_list, output_row);
    if (preset != nullptr) preset->click();
    if (options.pitch) {
        form.pitch_box->setEditText(QString::number(*options.pitch));
        form.cb_pitchChange();
    }

    // The table's switches, levels and choices go to the receiver model,
    // which the window shows; --notch places its notches. All before Start
    // (the low-latency choice takes effect at Start). Levels before switches,
    // so a stage switched on starts with its own settings.
    Receiver& receiver = form.receiver();
    for (const int hz : options.table.notches) receiver.add_notch(hz);
    for (const auto& [id, value] : options.table.values) {
        if (option_row(id).kind != OptionKind::toggle) receiver.set(id, value);
    }
    for (const auto& [id, value] : options.table.values) {
        if (option_row(id).kind == OptionKind::toggle) receiver.set(id, value);
    }

    // The radio: its rows first, then the link, which connects on its own thread.
    if (options.radio) {
        const RadioTarget& t = *options.radio;
        if (t.kind == RadioTarget::direct) {
            receiver.set(Option::rig_model, t.model);
            receiver.set_text(Option::rig_port, t.port);
            receiver.set(Option::rig_speed, t.speed);
            receiver.set(Option::radio, 1);
        } else {
            receiver.set_text(Option::rigctld, t.address());
            receiver.set(Option::radio, 2);
        }
    }
    // A controller that is not there is said in the MIDI box, as when it is
    // unplugged later: controllers come and go while the program runs.
    if (options.midi) receiver.set_text(Option::midi_port, *options.midi);

    if (options.start) form.start_button->click();
}

}  // namespace vortane
