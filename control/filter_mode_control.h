// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns what the user does on the control panel into a filter: presets,
// Bypass, the manual CW width and SSB edges, the pitch and averaging boxes and
// click tuning. Works on ProcessingState and on a narrow view of the controls,
// so it runs without a window (tests, the file tool) as well as behind one.
#include <cstdint>
#include <string>
#include <string_view>

#include "dsp/fir_design.h"
#include "engine/processing_state.h"

namespace vortane {

enum class ControlLabel { mode, cw_width, ssb_low, ssb_high };  // Label6, Label4, Label10, Label11
enum class ControlBar { cw, ssb_low, ssb_high };                // tb_cw, tb_ssb_1, tb_ssb_2
enum class ControlBox { pitch, avg };                           // cb_pitch, cb_avg

struct BarRange {
    int32_t min;
    int32_t max;
};
inline constexpr BarRange kCwBarRange{10, 800};
inline constexpr BarRange kSsbLowBarRange{100, 3200};
inline constexpr BarRange kSsbHighBarRange{100, 3600};
// The pitch the command lines take: the band the filters are designed in.
inline constexpr BarRange kPitchRange{100, 4000};
BarRange bar_range(ControlBar bar);

// The controls the mode control reads and writes.
class FilterControlView {
public:
    virtual ~FilterControlView() = default;
    virtual void set_label(ControlLabel label, const std::string& text) = 0;
    virtual int32_t bar_position(ControlBar bar) const = 0;
    // Clamps into the bar's range; when that moves the bar, the bar's change
    // handler runs at once, nested, before this returns (as a track bar does).
    virtual void set_bar_position(ControlBar bar, int32_t position) = 0;
    virtual std::string box_text(ControlBox box) const = 0;
    // Sets the text without raising the box's change handler.
    virtual void set_box_text(ControlBox box, const std::string& text) = 0;
};

// Lenient number reading: leading white space, one optional sign, decimal
// digits up to the first non-digit; no digit gives 0. Values beyond the 32-bit
// range saturate at its ends.
int32_t read_leading_int(std::string_view text);

// The text the mode label shows for a filter_mode code.
std::string mode_label_text(int32_t filter_mode);

class FilterModeControl {
public:
    FilterModeControl(ProcessingState& state, FilterControlView& view,
                      DesignScratch& scratch = design_scratch());

    // Operations.
    void set_filter(int32_t low, int32_t high);
    void read_settings();
    void apply_cw_manual();
    void apply_ssb_manual();

    // The window's creation steps that belong here: boxes read, 100..4000 Hz
    // designed and installed, edges, Bypass mode and label, bar readouts.
    void start_up();

    // Event handlers.
    void bypass();                    // Button8Click
    void cw_preset(int32_t width);    // Button4/5/6/7/13Click: 800, 400, 200, 100, 50
    void ssb_preset(int32_t upper);   // Button9/10/11/12/14Click: 1600 .. 3200
    void enter_cw_manual();           // Button15Click
    void enter_ssb_manual();          // Button16Click
    void cw_bar_changed();            // tb_cwChange
    void ssb_bar_changed();           // tb_ssb_1Change, tb_ssb_2Change
    void pitch_changed();             // cb_pitchChange
    void averaging_changed();         // cb_avgChange
    void click_tune(int32_t x);       // PaintBox1MouseDown at pixel column x

    // Sharp (off at start): CW presets, the CW manual width, pitch changes and
    // click tuning get a long Kaiser-window set whose -6 dB width is the named
    // width; SSB and Bypass keep the 200-tap design. Switching it in a CW mode
    // redesigns and installs the current band at once.
    void set_sharp(bool on);
    bool sharp() const { return sharp_; }

    // Minimum phase (off at start): every CW and SSB set, preset or manual,
    // Sharp or not, is turned into the minimum-phase set of the same
    // magnitude response (a fraction of the delay); Bypass keeps its
    // linear-phase set. Switching it outside Bypass redesigns and installs
    // the current band at once; the path crossfades between the two.
    void set_min_phase(bool on);
    bool min_phase() const { return min_phase_; }

private:
    // Designs low..high (kept within 100..4000 Hz) into design_taps and installs it.
    void install_band(int32_t low, int32_t high, bool sharp_set, bool min_phase_set = false);
    // Whether the mode in use gets minimum-phase sets.
    bool min_phase_in_mode() const;

    ProcessingState& state_;
    FilterControlView& view_;
    DesignScratch& scratch_;
    bool sharp_ = false;
    bool min_phase_ = false;
};

}  // namespace vortane
