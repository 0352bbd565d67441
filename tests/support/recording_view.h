// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of the stream control, recorded: the rows of the two
// lists, the row selected in each, and every indicator change and message in
// the order they came. It stands in for the window because its message box
// is modal and would block a test.
#include <string>
#include <vector>

#include "audio/audio_stream.h"

namespace vortane::test {

class RecordingView : public AudioView {
public:
    void clear_device_lists() override {
        input_rows.clear();
        output_rows.clear();
        events.push_back("clear");
    }
    void add_input_row(const std::string& name) override { input_rows.push_back(name); }
    void add_output_row(const std::string& name) override { output_rows.push_back(name); }
    int selected_input_row() const override { return input_selection; }
    int selected_output_row() const override { return output_selection; }
    void show_on() override { events.push_back("ON"); }
    void show_off() override { events.push_back("OFF"); }
    void show_message(const std::string& text) override { events.push_back("message: " + text); }

    // Selects the row holding name in each list (-1 if none holds it).
    void select(const std::string& input, const std::string& output) {
        input_selection = row_of(input_rows, input);
        output_selection = row_of(output_rows, output);
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.rfind("message: ", 0) == 0) out.push_back(e.substr(9));
        }
        return out;
    }

    std::vector<std::string> input_rows;
    std::vector<std::string> output_rows;
    int input_selection = -1;
    int output_selection = -1;
    std::vector<std::string> events;

private:
    static int row_of(const std::vector<std::string>& rows, const std::string& name) {
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r] == name) return static_cast<int>(r);
        }
        return -1;
    }
};

}  // namespace vortane::test
