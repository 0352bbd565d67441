// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "app/filter_buttons.h"
#include "app/main_window.h"
#include "receiver/receiver_options.h"

namespace vortane {

namespace {

// The window's own buttons; the switches' keys are rows of the receiver
// model's table (Ctrl+Shift+letter: no text field of the window takes those,
// so they work while the pitch box has the focus too).
std::vector<Shortcut> make_shortcuts() {
    std::vector<Shortcut> out = {{"Button1", "F5"}, {"Button2", "F6"}};
    for (const OptionRow& row : option_rows()) {
        if (*row.shortcut != '\0' && *row.widget != '\0') out.push_back({row.widget, row.shortcut});
    }
    out.push_back({"b_record", "Ctrl+R"});
    out.push_back({"b_zero_beat", "Ctrl+Shift+Z"});
    out.push_back({"b_about", "F1"});
    return out;
}

const std::vector<Shortcut> kShortcuts = make_shortcuts();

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
