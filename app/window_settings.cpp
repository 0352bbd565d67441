// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "app/input_record_panel.h"
#include "app/main_window.h"

namespace vortane {

namespace {

// Carries the receiver's values and the window's position to and from a QSettings file, with plain
// text maps between the file and the model. Restoring first repairs the values, then applies them
// to the receiver, and only then picks device rows and moves the window, so the device lists must
// be filled beforehand. SettingsKeeper watches the receiver and lets a timer gather a burst of
// changes into one save. Timed and direct saves both go through save_now, which also tracks the
// last problem.
constexpr const char* kPositionKey = "window/position";

// Picks the row named name; false when there is none.
bool pick_row(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> rows = list->findItems(name, Qt::MatchExactly);
    if (rows.isEmpty()) return false;
    // The row must be selected and not merely current, because the audio view reads the list's
    // selection. Of several rows with the same name the first is taken.
    list->setCurrentItem(rows.front(), QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(rows.front());
    return true;
}

// availableGeometry leaves out task bars and docks, so a point beneath one counts as off the
// screen.
bool on_a_screen(const QPoint& point) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(point)) return true;
    }
    return false;
}

// Every key of the file as text; a list (the notches of older files) as its
// items joined by commas.
SettingsMap read_map(const QSettings& settings) {
    SettingsMap map;
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // toString gives nothing useful for a list of several items, hence the join: the items 50
        // and 60 become "50,60".
        const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                        : value.toString();
        map[key.toStdString()] = text.toStdString();
    }
    return map;
}

QString status_problem(const QSettings& settings) {
    switch (settings.status()) {
        case QSettings::NoError: return {};
        case QSettings::AccessError: return QStringLiteral("settings not saved: cannot write ") + settings.fileName();
        case QSettings::FormatError: return QStringLiteral("settings not saved: ") + settings.fileName() + QStringLiteral(" is not a settings file");
    }
    return QStringLiteral("settings not saved");
}

}  // namespace

// The generic location does not depend on the application or organisation name set in Qt, so the
// path stays the same if those change.
QString settings_file_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vortane/vortane.conf");
}

QString save_window_settings(const TForm1& form, QSettings& settings) {
    // A folder in the file's place, or a file that cannot be replaced: said,
    // not passed over (QSettings would only say so after the attempt).
    const QFileInfo file(settings.fileName());
    // A file that does not exist yet passes, so that the first save can create it. Returning here,
    // before clear(), leaves the stored values untouched.
    if (file.exists() && (!file.isFile() || !file.isWritable())) {
        return QStringLiteral("settings not saved: cannot write ") + settings.fileName();
    }
    settings.clear();
    for (const auto& [key, value] : to_settings(form.receiver().values())) {
        settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    settings.setValue(QString::fromLatin1(kPositionKey), form.pos());
    // setValue only changes the values in memory; sync writes them out, and only after it does
    // status() tell whether that worked.
    settings.sync();
    return status_problem(settings);
}

QStringList restore_window_settings(TForm1& form, QSettings& settings) {
    QStringList notes;
    std::vector<std::string> unread;
    ReceiverValues values = from_settings(read_map(settings), unread);
    for (const std::string& note : unread) notes.push_back(QString::fromStdString(note));

    // A folder that is gone is not kept.
    std::string& folder = values.text[static_cast<size_t>(Option::record_folder)];
    // folder refers into values, so the replacement reaches both the receiver and the input panel
    // below.
    if (folder.empty() || !QFileInfo(QString::fromStdString(folder)).isDir()) {
        folder = form.receiver().text(Option::record_folder);
    }
    form.receiver().apply(values, false);
    form.input_panel().set_folder(QString::fromStdString(folder));

    const struct {
        QListWidget* list;
        Option id;
        const char* what;
    } devices[] = {{form.input_list, Option::input_device, "input"}, {form.output_list, Option::output_device, "output"}};
    for (const auto& d : devices) {
        const QString name = QString::fromStdString(values.text[static_cast<size_t>(d.id)]);
        // An empty name means no device was chosen, which is no problem and gives no note.
        if (!name.isEmpty() && !pick_row(d.list, name)) {
            notes.push_back(QStringLiteral("%1 \u201c%2\u201d not found: default %1 used")
                                .arg(QString::fromLatin1(d.what), name));
        }
    }

    // Without a stored position this gives (-1, -1), which lies outside a single screen starting
    // at (0, 0), so the window stays where it is. Only the window's top left corner is tested.
    const QPoint position = settings.value(QString::fromLatin1(kPositionKey), QPoint(-1, -1)).toPoint();
    if (on_a_screen(position)) form.move(position);
    return notes;
}

SettingsKeeper::SettingsKeeper(TForm1& form, QSettings& settings)
    : QObject(&form), form_(form), receiver_(form.receiver()), settings_(settings), timer_(new QTimer(this)) {
    // Starting a running timer begins its wait again: changes at 0, 100 and 300 ms lead to one
    // save at about 700 ms.
    timer_->setSingleShot(true);
    timer_->setInterval(kQuietMs);
    connect(timer_, &QTimer::timeout, this, [this] { save_now(); });
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        // Moving the window starts no timer; its new position goes out with the next save.
        if (change.kind == ReceiverChange::option || change.kind == ReceiverChange::notches) timer_->start();
    });
}

// The observer captures this object, so it must be removed before the object goes. A save still
// waiting is dropped with the timer; call save_now first to keep it.
SettingsKeeper::~SettingsKeeper() { receiver_.forget(observer_); }

QString SettingsKeeper::save_now() {
    // This save covers whatever the timer was waiting to write.
    timer_->stop();
    const QString problem = save_window_settings(form_, settings_);
    // Repeated failures with the same text are signalled once, and a save that works again signals
    // an empty text. problem_ is set first, so a slot calling problem() sees the new value.
    if (problem != problem_) {
        problem_ = problem;
        emit problem_changed(problem_);
    }
    return problem;
}

}  // namespace vortane
