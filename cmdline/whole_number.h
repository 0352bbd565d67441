// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-number option values, with one message for each way they can be wrong:
//   --pitch: '7OO' is not a whole number in 100..4000 Hz
//   --pitch: '99999999999' is outside 100..4000 Hz
//   --cw: '300' is not one of 800, 400, 200, 100, 50 Hz
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cmdline/option_error.h"

namespace vortane {

struct NumberRange {
    int32_t min;
    int32_t max;
    std::string_view unit;  // "Hz", "dB", ...; empty for a plain count
};

// "100..4000 Hz", "1..10".
std::string range_text(NumberRange range);

// How a number may be written: plain decimal digits after an optional minus
// sign, or also with a closing 'k' or 'K' for thousands ("48k"), as sox
// writes sample rates.
enum class NumberForm { plain, thousands_suffix };

// The number in text when it lies in range. Throws OptionError naming option
// and quoting text; a number too long for any integer is outside the range.
int32_t whole_number(std::string_view option, std::string_view text, NumberRange range,
                     NumberForm form = NumberForm::plain);

// "50, 100, 200, 400 or 800 Hz".
std::string choice_text(std::span<const int32_t> values, std::string_view unit);

// The number in text when it is one of allowed. Throws OptionError listing them.
int32_t one_of(std::string_view option, std::string_view text, std::span<const int32_t> allowed,
               std::string_view unit);

}  // namespace vortane
