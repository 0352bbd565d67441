// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/profiles_panel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "app/window_settings.h"
#include "receiver/receiver.h"

namespace vortane {

namespace {

// Keeps a book of profiles in memory in step with an INI file and an editable combo box. The
// constructor fills the book from the file; save_as, rename and remove change the book first, then
// refill the list, set the note and rewrite the file through keep. Recalling only reads the book
// and applies the result to the receiver. The buttons pass the trimmed text of the box, and
// picked_ carries the name a rename starts from.
QPushButton* make_button(QWidget* parent, const char* name, int left, const char* caption, const char* tip) {
    auto* b = make_widget<QPushButton>(parent, name, left, 18, 70, 28);
    b->setText(QString::fromLatin1(caption));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    apply_font(b, FontTag::f2);
    return b;
}

}  // namespace

QString profiles_file_path() {
    return QFileInfo(settings_file_path()).absolutePath() + QStringLiteral("/profiles.conf");
}

ProfilesPanel::ProfilesPanel(QWidget* parent, Receiver& receiver, QString file)
    : QGroupBox(parent), receiver_(receiver), file_(std::move(file)) {
    setObjectName(QStringLiteral("GroupBoxProfiles"));
    setTitle(QStringLiteral(" Profiles "));
    apply_font(this, FontTag::f3);
    cb_profile = make_widget<QComboBox>(this, "cb_profile", 12, 20, 300, 24);
    cb_profile->setEditable(true);
    cb_profile->setInsertPolicy(QComboBox::NoInsert);
    cb_profile->setToolTip(QStringLiteral("A profile's name: type one to save, pick one to recall"));
    b_profile_save = make_button(this, "b_profile_save", 320, "Save", "Saves the filter, pitch and DSP settings under the name typed");
    b_profile_recall = make_button(this, "b_profile_recall", 399, "Recall", "Recalls the profile named");
    b_profile_rename = make_button(this, "b_profile_rename", 478, "Rename", "Renames the profile last picked to the name typed");
    b_profile_delete = make_button(this, "b_profile_delete", 557, "Delete", "Deletes the profile named");

    QSettings kept(file_, QSettings::IniFormat);
    SettingsMap map;
    for (const QString& key : kept.allKeys()) map[key.toStdString()] = kept.value(key).toString().toStdString();
    std::vector<std::string> notes;
    book_.load(map, notes);
    if (!notes.empty()) say(QString::fromStdString(notes.front()));
    show_names(QString());

    auto typed = [this] { return cb_profile->currentText().trimmed(); };
    // textActivated is sent for the user's choice, not for changes made by the program, so
    // refilling the list in show_names leaves picked_ alone. The old name also survives while a
    // new one is typed over it, which gives Rename both names.
    connect(cb_profile, &QComboBox::textActivated, this, [this](const QString& name) { picked_ = name; });
    connect(b_profile_save, &QPushButton::clicked, this, [this, typed] { save_as(typed()); });
    connect(b_profile_recall, &QPushButton::clicked, this, [this, typed] { recall(typed()); });
    connect(b_profile_rename, &QPushButton::clicked, this, [this, typed] { rename(picked_, typed()); });
    connect(b_profile_delete, &QPushButton::clicked, this, [this, typed] { remove(typed()); });
}

QStringList ProfilesPanel::names() const {
    QStringList out;
    for (const std::string& n : book_.names()) out.push_back(QString::fromStdString(n));
    return out;
}

QList<QWidget*> ProfilesPanel::tab_order() const {
    return {cb_profile, b_profile_save, b_profile_recall, b_profile_rename, b_profile_delete};
}

bool ProfilesPanel::recall(const QString& name) {
    const ReceiverValues* profile = book_.find(name.toStdString());
    if (profile == nullptr) {
        say(QStringLiteral("no profile \u201c%1\u201d").arg(name));
        return false;
    }
    // The values applied are built from the receiver's current ones and the profile together, not
    // from the profile alone.
    receiver_.apply(overlay_profile(receiver_.values(), *profile), false);
    picked_ = name;
    say(QStringLiteral("profile \u201c%1\u201d recalled").arg(name));
    return true;
}

bool ProfilesPanel::save_as(const QString& name) {
    // An empty problem text means the name can be used; otherwise the book, the list and the file
    // stay as they were.
    const std::string problem = ProfileBook::name_problem(name.toStdString());
    if (!problem.empty()) {
        say(QString::fromStdString(problem));
        return false;
    }
    book_.save(name.toStdString(), receiver_.values());
    picked_ = name;
    show_names(name);
    say(QStringLiteral("profile \u201c%1\u201d saved").arg(name));
    // Comes after say() so that a failed write replaces the "saved" note. The profile is in the
    // book by then, so the result is true even if the file could not be written.
    keep();
    return true;
}

bool ProfilesPanel::rename(const QString& from, const QString& to) {
    if (!book_.rename(from.toStdString(), to.toStdString())) {
        say(QStringLiteral("cannot rename \u201c%1\u201d to \u201c%2\u201d").arg(from, to));
        return false;
    }
    // The next rename starts from the new name: after "a" became "b", typing "c" renames "b".
    picked_ = to;
    show_names(to);
    say(QStringLiteral("profile \u201c%1\u201d renamed \u201c%2\u201d").arg(from, to));
    keep();
    return true;
}

bool ProfilesPanel::remove(const QString& name) {
    if (!book_.remove(name.toStdString())) {
        say(QStringLiteral("no profile \u201c%1\u201d").arg(name));
        return false;
    }
    show_names(QString());
    say(QStringLiteral("profile \u201c%1\u201d deleted").arg(name));
    keep();
    return true;
}

void ProfilesPanel::keep() {
    QSettings kept(file_, QSettings::IniFormat);
    // The file is rewritten whole. Without the clear, the keys of a deleted or renamed profile
    // would stay and be loaded again at the next start.
    kept.clear();
    for (const auto& [key, value] : book_.to_settings()) {
        kept.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    // QSettings may put off writing; sync() does it now, so that status() tells how this write
    // went.
    kept.sync();
    if (kept.status() != QSettings::NoError) say(QStringLiteral("profiles not saved: cannot write ") + file_);
}

void ProfilesPanel::show_names(const QString& current) {
    cb_profile->clear();
    cb_profile->addItems(names());
    // Must come last: filling an empty combo box makes its first item current and puts that name
    // in the edit field.
    cb_profile->setEditText(current);
}

}  // namespace vortane
