// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Profiles box: named snapshots of the receiver model (filter, pitch,
// the DSP panel; not the devices), saved, recalled, renamed and deleted by
// name, kept in profiles.conf beside the settings. Type a name and Save; pick
// one and Recall or Delete; pick one, type the new name and Rename.
#include <QGroupBox>
#include <QString>

#include "receiver/profile_book.h"

class QComboBox;
class QPushButton;

namespace vortane {

class Receiver;

class ProfilesPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    // Reads the profiles kept in file (profiles_file_path() in the program).
    ProfilesPanel(QWidget* parent, Receiver& receiver, QString file);

    // Recalls a profile; false when there is none of that name.
    bool recall(const QString& name);
    bool save_as(const QString& name);
    bool rename(const QString& from, const QString& to);
    bool remove(const QString& name);
    QStringList names() const;

    // What the last action did or why it failed, for the status line.
    const QString& note() const { return note_; }

    QComboBox* cb_profile;
    QPushButton* b_profile_save;
    QPushButton* b_profile_recall;
    QPushButton* b_profile_rename;
    QPushButton* b_profile_delete;

    QList<QWidget*> tab_order() const;

private:
    void keep();
    void show_names(const QString& current);
    void say(const QString& note) { note_ = note; }

    Receiver& receiver_;
    QString file_;
    ProfileBook book_;
    QString picked_;  // the profile last picked from the list, for Rename
    QString note_;
};

// Where the profiles are kept: profiles.conf beside the settings file.
QString profiles_file_path();

}  // namespace vortane
