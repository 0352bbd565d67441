// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/input_record_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

#include "app/make_widget.h"
#include "app/message_box.h"
#include "app/window_fonts.h"
#include "receiver/receiver.h"

namespace vortane {

// Builds the channel and recording controls, passes their choices to the receiver model and drives
// its recorder. Choices go out through the widgets' signals and come back through an observer, so
// a change made elsewhere shows here too. The Record button's toggled signal starts and stops a
// recording, while a timer looks for one that ended by itself; both ways of ending collect the
// file with the recorder's stop(). The outcome is kept in last_note_, which status_text returns
// while nothing is being recorded.
QString default_recording_folder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() + QStringLiteral("/Music") : music;
}

InputRecordPanel::InputRecordPanel(QWidget* parent, Receiver& receiver)
    : QGroupBox(parent), receiver_(receiver), folder_(default_recording_folder()) {
    setObjectName(QStringLiteral("GroupBoxInput"));
    setTitle(QStringLiteral(" Input and recording "));
    apply_font(this, FontTag::f3);

    auto* label = make_widget<QLabel>(this, "l_channel", 12, 22, 60, 22);
    label->setText(QStringLiteral("Channel"));
    apply_font(label, FontTag::f3);
    cb_channel = make_widget<QComboBox>(this, "cb_channel", 76, 20, 70, 24);
    cb_channel->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
    // Taken from the model before the signals are connected, so showing the first value does not
    // write it back.
    cb_channel->setCurrentIndex(receiver_.value(Option::input_channel));
    cb_channel->setToolTip(QStringLiteral("The input channel that carries the receiver's audio"));

    b_record = make_widget<QPushButton>(this, "b_record", 164, 18, 84, 28);
    b_record->setText(QStringLiteral("Record"));
    b_record->setCheckable(true);
    b_record->setToolTip(QStringLiteral("Records what you hear into the folder below"));
    apply_font(b_record, FontTag::f2);
    ck_record_input = make_widget<QCheckBox>(this, "ck_record_input", 258, 20, 150, 24);
    ck_record_input->setText(QStringLiteral("with the input"));
    ck_record_input->setToolTip(QStringLiteral("A second channel in the file: the receiver's input as it came"));
    apply_font(ck_record_input, FontTag::f3);
    cb_record_format = make_widget<QComboBox>(this, "cb_record_format", 412, 20, 68, 24);
    cb_record_format->addItems({QStringLiteral("FLAC"), QStringLiteral("WAV")});
    cb_record_format->setToolTip(QStringLiteral("The recording's file format"));
    b_record_folder = make_widget<QPushButton>(this, "b_record_folder", 490, 18, 146, 28);
    b_record_folder->setAutoDefault(false);
    // Gives the button its caption and also puts the starting folder into the model, before the
    // observer below is there to hear of it.
    set_folder(folder_);

    // The choices are values of the receiver model: set there, shown here.
    connect(cb_channel, &QComboBox::currentIndexChanged, this,
            [this](int index) { receiver_.set(Option::input_channel, index); });
    connect(ck_record_input, &QCheckBox::toggled, this,
            [this](bool on) { receiver_.set(Option::record_input, on ? 1 : 0); });
    connect(cb_record_format, &QComboBox::currentIndexChanged, this,
            [this](int index) { receiver_.set(Option::record_format, index); });
    // No loop arises from a widget setting the model and the model reporting back: setting a check
    // box or combo box to the value it already shows raises no signal.
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind != ReceiverChange::option) return;
        switch (static_cast<Option>(change.index)) {
            case Option::input_channel: cb_channel->setCurrentIndex(receiver_.value(Option::input_channel)); break;
            case Option::record_input: ck_record_input->setChecked(receiver_.on(Option::record_input)); break;
            case Option::record_format: cb_record_format->setCurrentIndex(receiver_.value(Option::record_format)); break;
            case Option::record_folder: {
                const QString folder = QString::fromStdString(receiver_.text(Option::record_folder));
                // An empty text keeps the present folder. The comparison matters because
                // set_folder writes to the model again, which may report the same folder back.
                if (!folder.isEmpty() && folder != folder_) set_folder(folder);
                break;
            }
            default: break;
        }
    });
    // Follows the button's state, not the click, so setChecked from code would start or stop a
    // recording too unless the button's signals are blocked.
    connect(b_record, &QPushButton::toggled, this, [this](bool on) { on ? start_recording() : stop_recording(); });
    connect(b_record_folder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for recordings"), folder_);
        // A cancelled dialog returns an empty string, and the folder stays as it was.
        if (!chosen.isEmpty()) set_folder(chosen);
    });
    // A recording that ended by itself (a full disk) is said at once.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &InputRecordPanel::watch_recorder);
    // Runs for the panel's whole life, recording or not; watch_recorder returns at once when there
    // is nothing to collect.
    watch->start(kWatchMs);
}

// The observer holds this panel's pointer, so it has to be withdrawn before the panel is gone.
InputRecordPanel::~InputRecordPanel() { receiver_.forget(observer_); }

void InputRecordPanel::set_folder(const QString& folder) {
    // Stored before the model is told, so that a report of the change finds the folder already
    // equal and does not call this method again.
    folder_ = folder;
    receiver_.set_text(Option::record_folder, folder.toStdString());
    // The caption has room for the last part of the path alone: /data/audio/rx shows as "Folder:
    // rx", with the full path in the tool tip.
    b_record_folder->setText(QStringLiteral("Folder: ") + QDir(folder).dirName());
    b_record_folder->setToolTip(QStringLiteral("Recordings go to ") + folder + QStringLiteral(" (click to choose)"));
}

void InputRecordPanel::start_recording() {
    // Relies on the order in which the constructor adds the items: FLAC is index 0, WAV index 1.
    const bool flac = cb_record_format->currentIndex() == 0;
    const QString name = QStringLiteral("vortane-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         (flac ? QStringLiteral(".flac") : QStringLiteral(".wav"));
    try {
        // mkpath also succeeds when the folder already exists. A failure is thrown to the handler
        // below, so it is told to the user in the same way as a failed start.
        if (!QDir().mkpath(folder_)) throw std::runtime_error("cannot make the folder " + folder_.toStdString());
        receiver_.recorder().start(QDir(folder_).filePath(name).toStdString(), flac ? RecordFormat::flac : RecordFormat::wav,
                               ck_record_input->isChecked(), kSampleRate);
    } catch (const std::exception& e) {
        // Without the blocker, releasing the button would raise toggled and run stop_recording for
        // a recording that never began.
        const QSignalBlocker quiet(b_record);
        b_record->setChecked(false);
        show_message_box(QStringLiteral("Recording could not start: ") + QString::fromStdString(e.what()));
        return;
    }
    last_note_.clear();
    show_recording(true);
    QStringList notes;
    for (const std::string& note : receiver_.recorder().take_notes()) notes << QString::fromStdString(note);
    if (!notes.isEmpty()) {
        show_message_box(QStringLiteral("Recordings left unfinished by an earlier run:\n") + notes.join('\n'));
    }
}

void InputRecordPanel::watch_recorder() {
    if (!receiver_.recorder().ended_by_itself()) return;
    {
        // Blocked because releasing the button would call stop_recording, which leads straight
        // back here. The inner scope restores the signals before a message box opens.
        const QSignalBlocker quiet(b_record);
        b_record->setChecked(false);
    }
    show_recording(false);
    // Read before stop() is called, so both messages below can give the reason whether or not the
    // file could be kept.
    const QString why = QString::fromStdString(receiver_.recorder().failure());
    try {
        const QString saved = QString::fromStdString(receiver_.recorder().stop());
        const int64_t seconds = receiver_.recorder().frames_written() / kSampleRate;
        // Minutes are not split into hours: 3725 seconds give 3725 / 60 = 62 and 3725 % 60 = 5,
        // shown as "62:05".
        const QString length = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        last_note_ = QStringLiteral("recording stopped, %1 kept in %2").arg(length, QFileInfo(saved).fileName());
        show_message_box(QStringLiteral("The recording stopped: ") + why +
                         QStringLiteral("\nThe %1 recorded are kept in ").arg(length) + saved);
    } catch (const std::exception& e) {
        last_note_ = QStringLiteral("recording stopped");
        show_message_box(QStringLiteral("The recording stopped: ") + why + QStringLiteral("\nIt could not be kept: ") +
                         QString::fromStdString(e.what()));
    }
}

void InputRecordPanel::stop_recording() {
    // The recording may have ended by itself since the timer last looked. It is then reported as
    // such, not as an ordinary save.
    if (receiver_.recorder().ended_by_itself()) return watch_recorder();
    if (!receiver_.recorder().recording()) return;
    show_recording(false);
    try {
        const QString saved = QString::fromStdString(receiver_.recorder().stop());
        last_note_ = QStringLiteral("saved ") + QFileInfo(saved).fileName();
        // The this-> is needed: the local variable saved hides the signal of the same name.
        emit this->saved(saved);
        const int64_t lost = receiver_.recorder().frames_lost();
        // The cast keeps the fraction that whole-number division would drop: one and a half times
        // kSampleRate lost frames show as "1.5 s lost".
        if (lost > 0) last_note_ += QStringLiteral(" (%1 s lost)").arg(static_cast<double>(lost) / kSampleRate, 0, 'f', 1);
        // Its end did not reach the disk whole: what did is kept.
        const std::string trouble = receiver_.recorder().failure();
        if (!trouble.empty()) {
            show_message_box(QStringLiteral("The end of the recording was cut short: ") +
                             QString::fromStdString(trouble));
        }
    } catch (const std::exception& e) {
        // Leaves no note of a saved file in the status line when this one was not saved.
        last_note_.clear();
        show_message_box(QStringLiteral("The recording could not be saved: ") + QString::fromStdString(e.what()));
    }
}

// The file's choices hold for the whole recording.
void InputRecordPanel::show_recording(bool on) {
    // The casts give the list's entries one common type, without which the loop could not deduce
    // it. The channel box stays usable during a recording, as does the Record button, which has to
    // end it.
    for (QWidget* w : {static_cast<QWidget*>(ck_record_input), static_cast<QWidget*>(cb_record_format),
                       static_cast<QWidget*>(b_record_folder)}) {
        w->setEnabled(!on);
    }
}

QString InputRecordPanel::status_text() const {
    if (!receiver_.recorder().recording()) return last_note_;
    // Whole seconds only, so the display starts at "REC 0:00" and moves on after each full second
    // of written audio.
    const int64_t seconds = receiver_.recorder().frames_written() / kSampleRate;
    QString text = QStringLiteral("REC %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const int64_t lost = receiver_.recorder().frames_lost();
    if (lost > 0) text += QStringLiteral(", %1 s lost").arg(static_cast<double>(lost) / kSampleRate, 0, 'f', 1);
    return text;
}

QList<QWidget*> InputRecordPanel::tab_order() const {
    return {cb_channel, b_record, ck_record_input, cb_record_format, b_record_folder};
}

}  // namespace vortane
