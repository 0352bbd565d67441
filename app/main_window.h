// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window, a view of the receiver model: every control with its
// place, text and font, their events handed to the model, what the model
// reports shown on them, and the start-up sequence.
#include <QWidget>

#include <memory>
#include <string_view>

#include "receiver/receiver.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;

namespace vortane {
class CwListenRow;
struct FilterButton;
class DspPanel;
class PitchBoxGuard;
class InputRecordPanel;
class MidiPanel;
class ProfilesPanel;
class RadioPanel;
class SpectrumBox;
class BandViewHost;
class WindowAudioView;
}  // namespace vortane

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window with all its controls over the receiver it shows and
    // runs FormCreate; the window is not shown yet.
    explicit TForm1(vortane::Receiver& receiver);
    ~TForm1() override;

    vortane::Receiver& receiver() { return receiver_; }
    const vortane::Receiver& receiver() const { return receiver_; }
    // The name of the filter button in use ("cw400", "ssb_man", "bypass" …).
    std::string_view filter_in_use() const;
    // The groups whose check boxes, sliders and choices are kept between runs.
    QList<QWidget*> kept_groups() const;
    // A note shown after the stream's status (empty: none), until the next Start.
    void set_status_note(const QString& note);
    // Why the kept settings could not be saved (empty: they were), for the status line.
    void set_settings_problem(const QString& problem);
    vortane::PitchBoxGuard& pitch_guard() { return *pitch_guard_; }
    // The input channel and the recorder, below the DSP panel.
    vortane::InputRecordPanel& input_panel() { return *input_panel_; }
    const vortane::InputRecordPanel& input_panel() const { return *input_panel_; }
    // The band view pane right of the window (shown while Band view is on).
    vortane::BandViewHost& band_view() { return *band_view_; }

    // Controls, in the order of creation.
    vortane::SpectrumBox* spectrum_box;
    QGroupBox* stream_group;
    QPushButton* start_button;
    QPushButton* stop_button;
    QPushButton* exit_button;
    QPushButton* bypass_button;
    QGroupBox* devices_group;
    QLabel* input_label;
    QLabel* output_label;
    QListWidget* input_list;
    QListWidget* output_list;
    QGroupBox* filters_group;
    QPushButton* cw800_button;
    QPushButton* cw400_button;
    QPushButton* cw200_button;
    QPushButton* cw100_button;
    QPushButton* cw50_button;
    QPushButton* ssb1600_button;
    QPushButton* ssb2000_button;
    QPushButton* ssb2400_button;
    QPushButton* ssb2800_button;
    QPushButton* ssb3200_button;
    QPushButton* cw_manual_button;
    QPushButton* ssb_manual_button;
    QGroupBox* mode_group;
    QLabel* mode_label;
    QGroupBox* cw_manual_group;
    QLabel* cw_width_readout;
    QLabel* cw_width_label;
    QSlider* cw_width_bar;
    QGroupBox* ssb_manual_group;
    QLabel* ssb_low_label;
    QLabel* ssb_high_label;
    QLabel* ssb_low_readout;
    QLabel* ssb_high_readout;
    QSlider* ssb_low_bar;
    QSlider* ssb_high_bar;
    QGroupBox* pitch_group;
    QComboBox* pitch_box;
    QGroupBox* averaging_group;
    QComboBox* averaging_box;
    QLabel* on_off_indicator;
    QGroupBox* title_group;
    QLabel* title_label;
    QLabel* date_label;
    vortane::DspPanel* dsp_panel;  // below the filter controls
    vortane::CwListenRow* cw_row;    // Track and Decode, on the DSP panel
    vortane::ProfilesPanel* profiles_panel;  // below the input and recording group
    vortane::MidiPanel* midi_panel;          // below the profiles
    vortane::RadioPanel* radio_panel;        // below the profiles

public slots:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button8Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button13Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void tb_cwChange();
    void tb_ssb_1Change();
    void tb_ssb_2Change();
    void cb_pitchChange();
    void cb_avgChange();
    void PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    // Closing by the close box stops the stream first, so no callback runs
    // while the window goes away.
    void closeEvent(QCloseEvent* event) override;

private:
    void create_controls();
    void make_filter_button(const vortane::FilterButton& row);
    void mark_filter(QPushButton* pressed);
    void set_tab_order();
    void wire_events();
    void poll_spectrum();
    void watch_stream();
    // Shows what the model reports on the filter panel's controls.
    void show_change(const vortane::ReceiverChange& change);
    void show_filter_panel();
    void press_filter(std::string_view name);

    vortane::Receiver& receiver_;
    int observer_ = 0;
    std::unique_ptr<vortane::WindowAudioView> audio_view_;
    QString status_note_;
    QString settings_problem_;
    vortane::PitchBoxGuard* pitch_guard_ = nullptr;
    vortane::InputRecordPanel* input_panel_ = nullptr;
    vortane::BandViewHost* band_view_ = nullptr;
    QTimer* spectrum_timer_ = nullptr;
    QTimer* stream_timer_ = nullptr;
};

// The program's main window.
extern TForm1* Form1;
