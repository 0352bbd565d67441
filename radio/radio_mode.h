// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's operating modes as the receiver cares about them, and the one
// rule of how an audio tone maps to RF in each: in the upper-sideband modes
// (USB, CW, data USB) a tone rises when the signal's RF rises above the dial;
// in the lower ones (LSB, CW-R, data LSB) it falls. AM and FM have no
// sideband, so a tone there cannot be moved by retuning.
#include <cstdint>
#include <optional>
#include <string>

namespace vortane {

enum class RadioMode : int32_t { none, cw, cw_r, usb, lsb, am, fm, data_usb, data_lsb, other };

// The mode's name as the radio shows it ("CW-R"), "" for none.
const char* radio_mode_name(RadioMode mode);

// +1 where audio rises with RF, -1 where it falls, 0 without a sideband.
int32_t audio_to_rf_sign(RadioMode mode);

// The dial frequency that puts a tone now heard at tone_hz on target_hz (the
// CW pitch), from the dial at dial_hz; nullopt in a mode without a sideband.
// Rounded to whole hertz.
std::optional<int64_t> dial_for_tone(RadioMode mode, int64_t dial_hz, double tone_hz, double target_hz);

// The RF of a tone heard at tone_hz, for a radio whose dial shows the RF
// heard at dial_tone_hz (the pitch in the CW modes, 0 in SSB): nullopt
// without a sideband.
std::optional<double> rf_of_tone(RadioMode mode, int64_t dial_hz, double tone_hz, double dial_tone_hz);

}  // namespace vortane
