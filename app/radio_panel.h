// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Radio box: the radio link of the receiver model (off, a radio on a
// serial port, or a running rigctld), the dial frequency and mode it reads,
// and Zero-beat. A view of the model: every control sets a row, and what the
// link reports comes through the model's observers. The link's own thread
// talks to the radio; this box only reads what it last heard, so a radio that
// hangs never holds the window.
#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace vortane {

class Receiver;

class RadioPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;
    static constexpr int kPollMs = 100;  // the link's news shown within a tenth of a second

    RadioPanel(QWidget* parent, Receiver& receiver);
    ~RadioPanel() override;

    QComboBox* cb_radio;       // Off, Rig, rigctld
    QSpinBox* sb_rig_model;    // hamlib's model number
    QLineEdit* le_rig_port;
    QSpinBox* sb_rig_speed;
    QLineEdit* le_rigctld;
    QCheckBox* ck_follow_radio;  // the filter follows the radio's mode
    QPushButton* b_zero_beat;
    QComboBox* cb_track_moves;  // Track moves: pitch | radio
    QLabel* l_radio_dial;      // "7 030.000 kHz  CW"
    QLabel* l_radio_note;      // why the radio is not connected, or what Zero-beat did

    QList<QWidget*> tab_order() const;

private:
    void show_option(int option);
    void show_radio();

    Receiver& receiver_;
    QTimer* poll_;
    int observer_ = 0;
};

// "7 030.000 kHz", the dial as radios show it.
QString dial_text(long long hz);

}  // namespace vortane
