// SPDX-License-Identifier: GPL-3.0-or-later
#include "cmdline/whole_number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace vortane {

namespace {

// Turns option text into a checked int32_t, or throws an OptionError that quotes the text as
// typed. Both whole_number and one_of parse through read_digits into 64 bits and test the result
// against what is allowed before narrowing it. Keeping that order means a large number is refused
// and never wraps into an acceptable one. The Reading result lets whole_number tell text that is
// no number from a number that is too big.
enum class Reading { number, not_number, too_long };

// Digits with an optional minus sign and nothing else. A number no 64-bit
// integer holds is too_long: digits, but outside every range.
Reading read_digits(std::string_view text, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // This test comes before the overflow test: from_chars consumes the whole digit run even when
    // it overflows, so a long number followed by a letter is not_number rather than too_long.
    // White space and a leading '+' are not accepted by from_chars and end up here too.
    if (text.empty() || ptr != end) return Reading::not_number;
    if (ec == std::errc::result_out_of_range) return Reading::too_long;
    return ec == std::errc{} ? Reading::number : Reading::not_number;
}

std::string quoted(std::string_view option, std::string_view text) {
    return std::string(option) + ": '" + std::string(text) + "'";
}

std::string with_unit(std::string text, std::string_view unit) {
    if (!unit.empty()) text.append(" ").append(unit);
    return text;
}

}  // namespace

std::string range_text(NumberRange range) {
    return with_unit(std::to_string(range.min) + ".." + std::to_string(range.max), range.unit);
}

int32_t whole_number(std::string_view option, std::string_view text, NumberRange range, NumberForm form) {
    std::string_view digits = text;
    int64_t scale = 1;
    // "48k" becomes 48 with scale 1000, so 48000. A lone "k" leaves no digits and is reported as
    // not a whole number.
    if (form == NumberForm::thousands_suffix && !text.empty() && (text.back() == 'k' || text.back() == 'K')) {
        digits.remove_suffix(1);
        scale = 1000;
    }
    int64_t value = 0;
    switch (read_digits(digits, value)) {
        case Reading::not_number:
            throw OptionError(quoted(option, text) + " is not a whole number in " + range_text(range));
        case Reading::too_long:
            throw OptionError(quoted(option, text) + " is outside " + range_text(range));
        case Reading::number:
            break;
    }
    // Beyond 32 bits no range holds it; within them the thousands still fit 64 bits.
    const bool fits = value >= INT32_MIN && value <= INT32_MAX;
    if (!fits || value * scale < range.min || value * scale > range.max) {
        throw OptionError(quoted(option, text) + " is outside " + range_text(range));
    }
    // The cast loses nothing, because the product has just been checked against 32-bit limits.
    return static_cast<int32_t>(value * scale);
}

std::string choice_text(std::span<const int32_t> values, std::string_view unit) {
    std::string list;
    for (size_t i = 0; i < values.size(); ++i) {
        // The last separator is " or ", the earlier ones ", ": three values read "50, 100 or 200",
        // and a single value gets no separator.
        if (i > 0) list += i + 1 == values.size() ? " or " : ", ";
        list += std::to_string(values[i]);
    }
    return with_unit(list, unit);
}

int32_t one_of(std::string_view option, std::string_view text, std::span<const int32_t> allowed,
               std::string_view unit) {
    int64_t value = 0;
    // The search compares in 64 bits, so 4294967346 does not match 50 although its low 32 bits are
    // 50. A number too long to read gets the same message as one that is not listed.
    if (read_digits(text, value) != Reading::number ||
        std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        throw OptionError(quoted(option, text) + " is not one of " + choice_text(allowed, unit));
    }
    return static_cast<int32_t>(value);
}

}  // namespace vortane
