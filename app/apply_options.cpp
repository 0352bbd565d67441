// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/apply_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <utility>

#include "app/cw_listen_row.h"
#include "app/dsp_panel.h"
#include "app/filter_buttons.h"
#include "app/input_record_panel.h"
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
    const int input_row = options.input ? required_row(form.list_input, "--input", *options.input) : -1;
    const int output_row = options.output ? required_row(form.list_output, "--output", *options.output) : -1;
    QPushButton* preset = options.preset ? preset_button(form, *options.preset) : nullptr;

    if (input_row >= 0) select_row(form.list_input, input_row);
    if (output_row >= 0) select_row(form.list_output, output_row);
    if (options.channel) form.input_panel().cb_channel->setCurrentIndex(*options.channel);
    if (preset != nullptr) preset->click();
    if (options.pitch) {
        form.cb_pitch->setEditText(QString::number(*options.pitch));
        form.cb_pitchChange();
    }

    // The DSP panel's switches, before Start (the low-latency choice takes
    // effect at Start): each sets its check box as a click would, and --notch
    // places its notches.
    DspPanel& dsp = *form.GroupBoxDsp;
    const StageSettings& stages = options.stages;
    for (const int hz : stages.notches) dsp.add_notch(hz);
    for (const StageValueRow& row : stage_value_rows()) {
        if (const auto value = stages.get(row.id)) dsp.slider(row.id)->setValue(*value);
    }
    if (options.sharp) dsp.ck_sharp->setChecked(true);
    for (const StageSwitchRow& row : stage_switch_rows()) {
        if (stages.enabled(row.id)) dsp.check(row.id)->setChecked(true);
    }
    if (options.low_latency) dsp.ck_low_latency->setChecked(true);
    if (options.db) dsp.ck_db->setChecked(true);
    if (options.track) form.cw_row->ck_track->setChecked(true);
    if (options.decode) form.cw_row->ck_decode->setChecked(true);

    if (options.start) form.Button1->click();
}

}  // namespace vortane
