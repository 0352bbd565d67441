// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DSP panel below the filter controls, a view of the receiver model: one
// check box per stage of the signal path, in signal order, each followed by
// its sliders, all made from the model's table of options; Sharp at the
// band-pass's place; the low-latency and decibel display choices, and the
// stream's status line. A control sets its value through the model and shows
// what the model reports. Every choice takes effect at once without stopping
// the stream, except Low latency, which the next Start uses. Nothing here is
// on at start but Min phase, which acts only in Low latency.
#include <QGroupBox>

#include <array>
#include <cstdint>
#include <vector>

#include "receiver/receiver.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace vortane {

class DspPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kMaxNotches = Receiver::kMaxNotches;
    static constexpr int32_t kNotchGrabHz = Receiver::kNotchGrabHz;  // a right click this close to a notch removes it
    static constexpr int kHeight = 144;
    static constexpr QRgb kIdleText = 0xff8c8c8c;  // captions of rows that do nothing in the mode in use

    DspPanel(QWidget* parent, Receiver& receiver);
    ~DspPanel() override;

    // Right click on the spectrum at a frequency with Notch on: removes the
    // notch within kNotchGrabHz, or places a new one (up to four). Returns
    // false when nothing changed (four already placed).
    bool toggle_notch(int32_t hz) { return receiver_.toggle_notch(hz); }
    // Places a notch (the command line's --notch); false when four are placed.
    bool add_notch(int32_t hz) { return receiver_.add_notch(hz); }
    const std::vector<int32_t>& notches() const { return receiver_.notches(); }

    void set_status(const QString& text);

    // The check box or slider of a row of the table (null: none here).
    QCheckBox* check(Option id) const { return checks_[static_cast<size_t>(id)]; }
    QSlider* slider(Option id) const { return sliders_[static_cast<size_t>(id)]; }

    // The panel's controls by name.
    QCheckBox* ck_sharp;
    QCheckBox* ck_min_phase;  // on from the start: it acts only with Low latency
    QCheckBox* ck_notch;
    QCheckBox* ck_auto_notch;
    QCheckBox* ck_nr2;
    QSlider* tb_nr2;
    QCheckBox* ck_apf;
    QSlider* tb_apf_gain;
    QSlider* tb_apf_width;
    QCheckBox* ck_low_latency;
    QCheckBox* ck_db;
    QLabel* l_status;
    QCheckBox* ck_band_view;  // at the status line's end

    // Left to right, top to bottom.
    QList<QWidget*> tab_order() const { return tab_order_; }

signals:
    void spectrum_db_changed(bool on);

private:
    void show_value(Option id);
    void show_modes();

    Receiver& receiver_;
    int observer_ = 0;
    std::array<QCheckBox*, kOptions> checks_{};
    std::array<QSlider*, kOptions> sliders_{};
    QList<QWidget*> tab_order_;
};

}  // namespace vortane
