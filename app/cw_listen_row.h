// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CW listening controls on the DSP panel's second line: Track (the pitch
// follows the tone, with the zero-beat offset beside it) and Decode (the
// decoded text, newest at the right, with the speed). The window's timer calls
// poll(), which reads what the audio thread published and moves the pitch
// through the mode control, like a typed pitch.
#include <QObject>

#include <cstdint>

class QCheckBox;
class QLabel;
class QWidget;

namespace vortane {

struct Engine;
class FilterControlView;
class FilterModeControl;

class CwListenRow : public QObject {
    Q_OBJECT
public:
    static constexpr int kShownCharacters = 26;

    CwListenRow(QWidget* panel, Engine& engine, FilterModeControl& control, FilterControlView& view);

    // A click tuned the pitch: with Track on, the tone found around the new
    // pitch refines it; with Track off the clicked pitch stands.
    void clicked();
    // From the window's timer.
    void poll();

    QCheckBox* ck_track;
    QLabel* l_zero_beat;  // the tone's offset from the pitch, e.g. "+12 Hz"
    QCheckBox* ck_decode;
    QLabel* l_decoded;    // the decoded line and the speed

private:
    Engine& engine_;
    FilterModeControl& control_;
    FilterControlView& view_;
    QString text_;
    bool refining_ = false;   // waiting for the tracker to search around the clicked pitch
    int32_t clicked_pitch_ = 0;
    int refine_polls_ = 0;
};

}  // namespace vortane
