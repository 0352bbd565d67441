// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CW listening controls on the DSP panel's second line: Track (the pitch
// follows the tone, with the zero-beat offset beside it) and Decode (the
// decoded text, newest at the right, with the speed). Both are switches of the
// receiver model; the window's timer calls poll(), which asks the model for
// what the listeners heard (the model moves the pitch as a typed pitch would).
#include <QObject>

#include <cstdint>

class QCheckBox;
class QLabel;
class QWidget;

namespace vortane {

class Receiver;

class CwListenRow : public QObject {
    Q_OBJECT
public:
    static constexpr int kShownCharacters = 26;

    CwListenRow(QWidget* panel, Receiver& receiver);
    ~CwListenRow() override;

    // A click tuned the pitch: with Track on, the tone found around the new
    // pitch refines it; with Track off the clicked pitch stands.
    void clicked();
    // From the window's timer.
    void poll();

    QCheckBox* ck_track;
    QLabel* l_zero_beat;  // the tone's offset from the pitch, e.g. "+12 Hz"
    QCheckBox* ck_decode;
    QLabel* l_decoded;    // the decoded line and the speed

signals:
    // Characters decoded since the last poll, at the speed measured.
    void decoded(const QString& text, double wpm);

private:
    Receiver& receiver_;
    int observer_ = 0;
    QString text_;
};

}  // namespace vortane
