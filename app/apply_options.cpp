#include "app/apply_options.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <utility>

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
    const std::pair<const char*, QPushButton*> buttons[] = {
        {"cw50", form.Button13},     {"cw100", form.Button7},     {"cw200", form.Button6},
        {"cw400", form.Button5},     {"cw800", form.Button4},     {"ssb1600", form.Button9},
        {"ssb2000", form.Button10},  {"ssb2400", form.Button11},  {"ssb2800", form.Button12},
        {"ssb3200", form.Button14},  {"bypass", form.Button8},
    };
    for (const auto& [preset, button] : buttons) {
        if (name == preset) return button;
    }
    throw CommandLineError("--preset: '" + name + "' is not a preset");
}

// The DSP group's switches that the window does not take yet.
std::vector<std::string> unapplied_switches(const WindowOptions& options) {
    std::vector<std::string> names;
    if (options.sharp) names.push_back("--sharp");
    if (!options.notches.empty()) names.push_back("--notch");
    if (options.auto_notch) names.push_back("--auto-notch");
    if (options.nr) names.push_back("--nr");
    if (options.nr2) names.push_back("--nr2");
    if (options.apf) names.push_back("--apf");
    if (options.low_latency) names.push_back("--low-latency");
    if (options.db) names.push_back("--db");
    return names;
}

}  // namespace

std::vector<std::string> apply_options(TForm1& form, const WindowOptions& options) {
    // Every check first, so a bad name leaves the window as it started.
    const int input_row = options.input ? required_row(form.list_input, "--input", *options.input) : -1;
    const int output_row = options.output ? required_row(form.list_output, "--output", *options.output) : -1;
    QPushButton* preset = options.preset ? preset_button(form, *options.preset) : nullptr;

    if (input_row >= 0) select_row(form.list_input, input_row);
    if (output_row >= 0) select_row(form.list_output, output_row);
    if (preset != nullptr) preset->click();
    if (options.pitch) {
        form.cb_pitch->setEditText(QString::number(*options.pitch));
        form.cb_pitchChange();
    }

    // DSP group switches go here, before Start (the low-latency choice takes
    // effect at Start), once the group's controls exist: each one sets its
    // check box as a click would, and --notch places its notches. Until then
    // none of them is applied, and each is reported back to the caller.
    std::vector<std::string> unapplied = unapplied_switches(options);

    if (options.start) form.Button1->click();
    return unapplied;
}

}  // namespace vortane
