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
    vortane::SpectrumBox* PaintBox1;
    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button8;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* Label2;
    QListWidget* list_input;
    QListWidget* list_output;
    QGroupBox* GroupBox3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button13;
    QPushButton* Button9;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* Button12;
    QPushButton* Button14;
    QPushButton* Button15;
    QPushButton* Button16;
    QGroupBox* GroupBox5;
    QLabel* Label6;
    QGroupBox* GroupBox4;
    QLabel* Label4;
    QLabel* Label7;
    QSlider* tb_cw;
    QGroupBox* GroupBox6;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QSlider* tb_ssb_1;
    QSlider* tb_ssb_2;
    QGroupBox* GroupBox7;
    QComboBox* cb_pitch;
    QGroupBox* GroupBox9;
    QComboBox* cb_avg;
    QLabel* p_on_off;
    QGroupBox* GroupBox8;
    QLabel* Label3;
    QLabel* Label5;
    vortane::DspPanel* GroupBoxDsp;  // below the filter controls
    vortane::CwListenRow* cw_row;    // Track and Decode, on the DSP panel
    vortane::ProfilesPanel* GroupBoxProfiles;  // below the input and recording group
    vortane::MidiPanel* GroupBoxMidi;          // below the profiles
    vortane::RadioPanel* GroupBoxRadio;        // below the profiles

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
