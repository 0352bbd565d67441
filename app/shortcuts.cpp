// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "app/filter_buttons.h"
#include "app/main_window.h"

namespace vortane {

namespace {

// Ctrl+Shift+letter for the switches: no text field of the window takes
// those, so they work while the pitch box has the focus too.
const std::vector<Shortcut> kShortcuts = {
    {"Button1", "F5"},
    {"Button2", "F6"},
    {"ck_sharp", "Ctrl+Shift+S"},
    {"ck_notch", "Ctrl+Shift+N"},
    {"ck_auto_notch", "Ctrl+Shift+A"},
    {"ck_nb", "Ctrl+Shift+B"},
    {"ck_nr2", "Ctrl+Shift+T"},
    {"ck_apf", "Ctrl+Shift+P"},
    {"ck_agc", "Ctrl+Shift+G"},
    {"ck_binaural", "Ctrl+Shift+I"},
    {"ck_low_latency", "Ctrl+Shift+L"},
    {"ck_db", "Ctrl+Shift+D"},
    {"ck_track", "Ctrl+Shift+K"},
    {"ck_decode", "Ctrl+Shift+E"},
    {"b_record", "Ctrl+R"},
    {"b_about", "F1"},
};

void bind(TForm1& form, QAbstractButton* control, const char* keys) {
    const QKeySequence sequence(QString::fromLatin1(keys));
    auto* shortcut = new QShortcut(sequence, &form);
    shortcut->setObjectName(control->objectName() + QStringLiteral("_key"));
    QObject::connect(shortcut, &QShortcut::activated, control, [control] {
        if (control->isEnabled()) control->click();
    });
    const QString key = sequence.toString(QKeySequence::NativeText);
    const QString tip = control->toolTip();
    control->setToolTip(tip.isEmpty() ? control->text().trimmed() + QStringLiteral(" (") + key + QStringLiteral(")")
                                      : tip + QStringLiteral(" (") + key + QStringLiteral(")"));
}

}  // namespace

const std::vector<Shortcut>& window_shortcuts() { return kShortcuts; }

void add_shortcuts(TForm1& form) {
    for (const FilterButton& row : kFilterButtons) bind(form, form.*(row.member), row.shortcut);
    for (const Shortcut& s : kShortcuts) {
        const QString name = QString::fromLatin1(s.control.data(), static_cast<qsizetype>(s.control.size()));
        if (auto* control = form.findChild<QAbstractButton*>(name)) bind(form, control, s.keys);
    }
}

}  // namespace vortane
