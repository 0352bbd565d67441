// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The group below the DSP panel: which input channel is heard, and the
// recorder's controls (the Record switch, whether the receiver's input is
// recorded too, the file format and the folder).
#include <QGroupBox>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vortane {

class Receiver;

class InputRecordPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    InputRecordPanel(QWidget* parent, Receiver& receiver);
    ~InputRecordPanel() override;

    // Left or right channel of the input (index kLeftChannel / kRightChannel).
    QComboBox* cb_channel;
    QPushButton* b_record;
    QCheckBox* ck_record_input;
    QComboBox* cb_record_format;
    QPushButton* b_record_folder;

    const QString& folder() const { return folder_; }
    void set_folder(const QString& folder);

    QList<QWidget*> tab_order() const;

    // For the status line: "REC 1:05" with any audio lost while recording,
    // or where the last recording went; empty before the first.
    QString status_text() const;

signals:
    // A recording was saved at path.
    void saved(const QString& path);

private:
    void start_recording();
    void stop_recording();
    void show_recording(bool on);
    // Says a recording that ended by itself, and collects it.
    void watch_recorder();
    static constexpr int kWatchMs = 250;

    Receiver& receiver_;
    int observer_ = 0;
    QString folder_;
    QString last_note_;
};

// The folder recordings go to at first: the XDG music folder, else ~/Music.
QString default_recording_folder();

}  // namespace vortane
