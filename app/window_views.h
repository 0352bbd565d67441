// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's controls as the filter mode control and the audio stream
// control see them.
#include "audio/audio_stream.h"
#include "control/filter_mode_control.h"

class TForm1;
class QLabel;
class QSlider;
class QComboBox;

namespace vortane {

class WindowControlView : public FilterControlView {
public:
    explicit WindowControlView(TForm1& form) : form_(form) {}
    void set_label(ControlLabel label, const std::string& text) override;
    int32_t bar_position(ControlBar bar) const override;
    // QSlider::setValue clamps, and emits valueChanged (wired to the change
    // handler) at once only when the value changes.
    void set_bar_position(ControlBar bar, int32_t position) override;
    std::string box_text(ControlBox box) const override;
    // setEditText raises none of the signals wired to the change handlers.
    void set_box_text(ControlBox box, const std::string& text) override;

private:
    QLabel* label_of(ControlLabel label) const;
    QSlider* bar_of(ControlBar bar) const;
    QComboBox* box_of(ControlBox box) const;
    TForm1& form_;
};

class WindowAudioView : public AudioView {
public:
    explicit WindowAudioView(TForm1& form) : form_(form) {}
    void clear_device_lists() override;
    void add_input_row(const std::string& name) override;
    void add_output_row(const std::string& name) override;
    int selected_input_row() const override;
    int selected_output_row() const override;
    void show_on() override;
    void show_off() override;
    void show_message(const std::string& text) override;

private:
    TForm1& form_;
};

}  // namespace vortane
