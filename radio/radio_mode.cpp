// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/radio_mode.h"

#include <cmath>

namespace vortane {

// Names the modes and does the arithmetic between audio tones and RF. Both conversions take their
// direction from audio_to_rf_sign and give nullopt when it is 0.
const char* radio_mode_name(RadioMode mode) {
    switch (mode) {
        case RadioMode::none: return "";
        case RadioMode::cw: return "CW";
        case RadioMode::cw_r: return "CW-R";
        case RadioMode::usb: return "USB";
        case RadioMode::lsb: return "LSB";
        case RadioMode::am: return "AM";
        case RadioMode::fm: return "FM";
        case RadioMode::data_usb: return "DATA-U";
        case RadioMode::data_lsb: return "DATA-L";
        case RadioMode::other: return "other";
    }
    // Reached only by a value outside the enum; with no default above, compilers can warn when a
    // new mode lacks a name.
    return "";
}

int32_t audio_to_rf_sign(RadioMode mode) {
    switch (mode) {
        case RadioMode::cw:
        case RadioMode::usb:
        case RadioMode::data_usb: return 1;
        case RadioMode::cw_r:
        case RadioMode::lsb:
        case RadioMode::data_lsb: return -1;
        default: return 0;
    }
}

std::optional<int64_t> dial_for_tone(RadioMode mode, int64_t dial_hz, double tone_hz, double target_hz) {
    // In USB with the dial at 14000000, moving a tone from 800 to 600 Hz gives 14000200; in LSB it
    // gives 13999800.
    const int32_t sign = audio_to_rf_sign(mode);
    if (sign == 0) return std::nullopt;
    // The signal's RF stays; the tone moves by the opposite of the dial in
    // the upper modes and with it in the lower ones.
    return dial_hz + static_cast<int64_t>(std::lround(sign * (tone_hz - target_hz)));
}

std::optional<double> rf_of_tone(RadioMode mode, int64_t dial_hz, double tone_hz, double dial_tone_hz) {
    const int32_t sign = audio_to_rf_sign(mode);
    if (sign == 0) return std::nullopt;
    // In CW with the dial at 7030000 and a pitch of 600, a tone at 650 Hz is at 7030050; in CW-R
    // it is at 7029950.
    return static_cast<double>(dial_hz) + sign * (tone_hz - dial_tone_hz);
}

}  // namespace vortane
