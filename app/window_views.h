// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's device lists and On/Off panel as the audio stream control sees them.
#include "audio/audio_stream.h"

class TForm1;

namespace vortane {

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
