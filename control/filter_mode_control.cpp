// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/filter_mode_control.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "dsp/min_phase.h"
#include "dsp/sharp_design.h"

namespace vortane {

namespace {

// Translates panel actions into a band, designs the taps for it and installs them. The handlers
// work out edges from the pitch, a width or the bars, store them in the shared ProcessingState,
// and go through set_filter or directly to install_band, the one place where taps are designed.
// set_filter takes the label and the kind of design from filter_mode, so a handler that changes
// mode must store the new one first. The stored edges also serve set_sharp and set_min_phase,
// which redesign from them. The limits here are 64-bit so that comparisons and kInt32Max + 1 do
// not overflow.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

int32_t clamp_to_int32(int64_t v) {
    if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
    if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
    return static_cast<int32_t>(v);
}

// centre -+ half: 64-bit sums of two 32-bit values cannot overflow.
int32_t below(int32_t centre, int32_t half) {
    return clamp_to_int32(static_cast<int64_t>(centre) - half);
}
int32_t above(int32_t centre, int32_t half) {
    return clamp_to_int32(static_cast<int64_t>(centre) + half);
}

constexpr int32_t kDesignFloor = 100;    // Hz: lowest edge handed to the design
constexpr int32_t kDesignCeiling = 4000; // Hz: highest edge handed to the design
constexpr int32_t kSsbPresetLow = 300;   // Hz
constexpr int32_t kHzPerColumn = 10;     // spectrum pixel column -> Hz

}  // namespace

BarRange bar_range(ControlBar bar) {
    switch (bar) {
        case ControlBar::cw: return kCwBarRange;
        case ControlBar::ssb_low: return kSsbLowBarRange;
        case ControlBar::ssb_high: return kSsbHighBarRange;
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // result.
    return kCwBarRange;
}

int32_t read_leading_int(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude, stopping its growth just past the 32-bit range
    // so any number of digits saturates instead of overflowing.
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the magnitude exceeds 2147483648. The largest value still multiplied
        // gives 21474836489, well within 64 bits, and later digits are consumed without effect.
        // The bound is one above kInt32Max because the negative range reaches one further.
        if (magnitude <= kInt32Max + 1) magnitude = magnitude * 10 + (text[i] - '0');
    }
    return clamp_to_int32(negative ? -magnitude : magnitude);
}

std::string mode_label_text(int32_t filter_mode) {
    switch (filter_mode) {
        case mode_bypass: return "Bypass";
        case mode_cw: return "CW";
        case mode_ssb: return "SSB";
        case mode_cw_man: return "CW Man";
        case mode_ssb_man: return "SSB Man";
        default: return "";
    }
}

FilterModeControl::FilterModeControl(ProcessingState& state, FilterControlView& view,
                                     DesignScratch& scratch)
    : state_(state), view_(view), scratch_(scratch) {}

// The sharp design applies only in a CW mode, while minimum phase applies outside Bypass. Both are
// judged by the filter_mode stored at the time of the call.
void FilterModeControl::set_filter(int32_t low, int32_t high) {
    view_.set_label(ControlLabel::mode, mode_label_text(state_.filter_mode.load()));
    install_band(low, high, sharp_ && is_cw_mode(state_.filter_mode.load()), min_phase_in_mode());
}

bool FilterModeControl::min_phase_in_mode() const { return min_phase_ && state_.filter_mode != mode_bypass; }

void FilterModeControl::install_band(int32_t low, int32_t high, bool sharp_set, bool min_phase_set) {
    // Only the values handed to the design are limited; the edges in state_ stay as computed.
    // Pitch 3900 with width 400 stores 3700..4100 but designs 3700..4000.
    const double f1 = low < kDesignFloor ? double{kDesignFloor} : static_cast<double>(low);
    const double f2 = high > kDesignCeiling ? double{kDesignCeiling} : static_cast<double>(high);
    if (sharp_set) {
        design_sharp_bandpass(state_.design_taps, f1, f2);
    } else {
        // Sets the length back to kFilterLength, as an earlier sharp design may have left a
        // different one and design_filter receives only a pointer and a count.
        state_.design_taps.assign_zero(kFilterLength);
        design_filter(state_.design_taps.data(), kFilterLength, type_bandpass, win_hamming, f1, f2,
                      scratch_);
    }
    // The conversion rewrites design_taps in place, so it has to come after the design and before
    // the install; the installed set is then already the finished one.
    if (min_phase_set) make_minimum_phase(state_.design_taps);
    state_.active_taps.install(state_.design_taps);
}

// Outside a CW mode only the flag changes, and the next CW band picks it up. In a CW mode the set
// is installed again even when the flag was already the same.
void FilterModeControl::set_sharp(bool on) {
    sharp_ = on;
    if (is_cw_mode(state_.filter_mode.load())) {
        install_band(state_.edge_low, state_.edge_high, sharp_, min_phase_in_mode());
    }
}

void FilterModeControl::set_min_phase(bool on) {
    if (on == min_phase_) return;
    min_phase_ = on;
    // The new flag is already stored, so leaving Bypass by a preset or a manual mode designs with
    // it.
    if (state_.filter_mode == mode_bypass) return;
    install_band(state_.edge_low, state_.edge_high, sharp_ && is_cw_mode(state_.filter_mode.load()), min_phase_);
}

// Reads both boxes whichever of them changed, and designs nothing; a caller that needs the new
// pitch in the filter must compute the edges afterwards. Text without a leading number gives 0.
void FilterModeControl::read_settings() {
    state_.cw_pitch = read_leading_int(view_.box_text(ControlBox::pitch));
    state_.avg_divisor = read_leading_int(view_.box_text(ControlBox::avg));
}

void FilterModeControl::apply_cw_manual() {
    const int32_t w = view_.bar_position(ControlBar::cw);
    view_.set_label(ControlLabel::cw_width, std::to_string(w));
    // The width readout above follows the bar in every mode, but only manual CW lets the bar
    // change the band.
    if (state_.filter_mode != mode_cw_man) return;
    read_settings();
    // The halves are whole numbers, so an odd width loses 1 Hz: 401 at pitch 600 gives 400..800,
    // while cw_width keeps 401.
    state_.edge_low = below(state_.cw_pitch, w / 2);
    state_.edge_high = above(state_.cw_pitch, w / 2);
    set_filter(state_.edge_low, state_.edge_high);
    state_.cw_width = w;
}

void FilterModeControl::apply_ssb_manual() {
    const int32_t lo = view_.bar_position(ControlBar::ssb_low);
    const int32_t hi = view_.bar_position(ControlBar::ssb_high);
    // Equal positions are accepted. With 300..2400 in use, dragging the low bar to 2600 is
    // refused: the first set moves it back to 300, the nested run sees 300 and 2400 and accepts
    // them, and the second set then finds the high bar already in place.
    if (lo > hi) {
        // Refuse the crossing: put both bars on the band in use. Each set may
        // run this handler again, nested; edge_high is read only after the
        // first set and whatever it started.
        view_.set_bar_position(ControlBar::ssb_low, state_.edge_low);
        view_.set_bar_position(ControlBar::ssb_high, state_.edge_high);
        return;
    }
    view_.set_label(ControlLabel::ssb_low, std::to_string(view_.bar_position(ControlBar::ssb_low)));
    view_.set_label(ControlLabel::ssb_high,
                    std::to_string(view_.bar_position(ControlBar::ssb_high)));
    if (state_.filter_mode == mode_ssb_man) {
        state_.edge_low = lo;
        state_.edge_high = hi;
        set_filter(lo, hi);
    }
}

void FilterModeControl::start_up() {
    read_settings();
    // Calls install_band directly, since set_filter would consult a filter_mode that is stored
    // only further down.
    install_band(kDesignFloor, kDesignCeiling, false);
    state_.edge_low = kDesignFloor;
    state_.edge_high = kDesignCeiling;
    state_.filter_mode = mode_bypass;
    view_.set_label(ControlLabel::mode, mode_label_text(mode_bypass));
    view_.set_label(ControlLabel::cw_width, std::to_string(view_.bar_position(ControlBar::cw)));
    view_.set_label(ControlLabel::ssb_low,
                    std::to_string(view_.bar_position(ControlBar::ssb_low)));
    view_.set_label(ControlLabel::ssb_high,
                    std::to_string(view_.bar_position(ControlBar::ssb_high)));
}

void FilterModeControl::bypass() {
    // The label is written for the old mode, then corrected; the band is
    // Bypass's own even when the old mode was a sharp CW one.
    view_.set_label(ControlLabel::mode, mode_label_text(state_.filter_mode.load()));
    // Neither sharp nor minimum phase is asked for here, whatever the flags say. edge_low and
    // edge_high are left alone and still hold the band of the mode being left.
    install_band(kDesignFloor, kDesignCeiling, false);
    state_.filter_mode = mode_bypass;
    view_.set_label(ControlLabel::mode, mode_label_text(mode_bypass));
}

void FilterModeControl::cw_preset(int32_t width) {
    // The pitch is read before the edges are derived from it: pitch 600 and width 400 give
    // 400..800.
    read_settings();
    state_.filter_mode = mode_cw;
    const int32_t half = width / 2;
    state_.edge_low = below(state_.cw_pitch, half);
    state_.edge_high = above(state_.cw_pitch, half);
    state_.cw_width = width;  // before the install: the gain rule follows at once
    set_filter(state_.edge_low, state_.edge_high);
}

void FilterModeControl::ssb_preset(int32_t upper) {
    // Stored before set_filter, which would otherwise label and design for the previous mode.
    // cw_width is not touched by the SSB presets.
    state_.filter_mode = mode_ssb;
    state_.edge_low = kSsbPresetLow;
    state_.edge_high = upper;
    set_filter(kSsbPresetLow, upper);
}

void FilterModeControl::enter_cw_manual() {
    // Must precede apply_cw_manual, which returns after the readout unless the mode is already
    // manual CW.
    state_.filter_mode = mode_cw_man;
    view_.set_label(ControlLabel::mode, mode_label_text(mode_cw_man));
    apply_cw_manual();
}

void FilterModeControl::enter_ssb_manual() {
    // Set first so that apply_ssb_manual installs the bars' band. If the bars are crossed, that
    // call moves them to the edges in use instead.
    state_.filter_mode = mode_ssb_man;
    view_.set_label(ControlLabel::mode, mode_label_text(mode_ssb_man));
    apply_ssb_manual();
}

void FilterModeControl::cw_bar_changed() { apply_cw_manual(); }

void FilterModeControl::ssb_bar_changed() { apply_ssb_manual(); }

void FilterModeControl::pitch_changed() {
    if (state_.filter_mode == mode_cw) {
        read_settings();
        // A preset keeps its stored width and only moves to the new centre; manual CW, below,
        // takes its width from the bar again. In other modes the box is not read here, and the
        // next CW preset or manual CW step reads it.
        const int32_t half = state_.cw_width / 2;
        state_.edge_low = below(state_.cw_pitch, half);
        state_.edge_high = above(state_.cw_pitch, half);
        set_filter(state_.edge_low, state_.edge_high);
    }
    if (state_.filter_mode == mode_cw_man) apply_cw_manual();
}

void FilterModeControl::averaging_changed() { read_settings(); }

void FilterModeControl::click_tune(int32_t x) {
    if (state_.filter_mode != mode_cw) return;
    // Column 65 means 650 Hz; with width 400 the band becomes 450..850. The product is formed in
    // 64 bits and then clamped, so an extreme column cannot overflow.
    const int32_t p = clamp_to_int32(static_cast<int64_t>(x) * kHzPerColumn);
    const int32_t half = state_.cw_width / 2;
    state_.edge_low = below(p, half);
    state_.edge_high = above(p, half);
    set_filter(state_.edge_low, state_.edge_high);
    state_.cw_pitch = p;
    char text[16];
    std::snprintf(text, sizeof text, "%3d", static_cast<int>(p));
    // Writing the pitch back makes the next read_settings return the same value instead of undoing
    // the click. The box's change handler is not raised, so the band is designed only once. "%3d"
    // pads 50 to " 50", whose space read_leading_int skips, and 16 characters hold the longest
    // 32-bit number.
    view_.set_box_text(ControlBox::pitch, text);
}

}  // namespace vortane
