// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI box: which controller drives the receiver (Off, Vortane's own
// port to connect by hand, or a source port), Learn (move a knob or press a
// button, then click the control it should drive), the form the knobs send
// (absolute or one of the relative forms of endless encoders), and Clear. The
// mappings are kept in midi.conf beside the settings. A timer applies what
// the controller sent every few milliseconds while a port is open.
#include <QGroupBox>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace vortane {

class MidiControl;
class Receiver;

class MidiPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kPollMs = 5;

    MidiPanel(QWidget* parent, Receiver& receiver, const QString& file);
    ~MidiPanel() override;

    MidiControl& control() { return *midi_; }
    // The target the window's control w stands for ("nr2", "preset:cw400"),
    // or empty when it drives nothing a knob can.
    static QString target_of(const QWidget* w);
    // What the box shows on its line.
    QString line() const;
    void list_ports();

    QComboBox* cb_midi_port;
    QPushButton* b_midi_ports;
    QComboBox* cb_midi_knob;
    QCheckBox* ck_midi_learn;
    QPushButton* b_midi_clear;
    QLabel* l_midi;

    QList<QWidget*> tab_order() const;

protected:
    // While learning: a click on a control binds the knob heard to it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_state();

    Receiver& receiver_;
    std::unique_ptr<MidiControl> midi_;
    QTimer* poll_timer_;
    QString note_;  // what the last learn click did
    bool showing_ = false;
};

// Where the mappings are kept: midi.conf beside the settings file.
QString midi_file_path();

}  // namespace vortane
