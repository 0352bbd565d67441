// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/whole_number.h"

#include <charconv>
#include <system_error>

#include "tools/tool_error.h"

namespace vortane {

// Parses the text with std::from_chars, then returns the value or throws one of three usage
// errors.
int32_t whole_number(const std::string& option, const std::string& text, int32_t min, int32_t max) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    const std::string range = std::to_string(min) + ".." + std::to_string(max);
    // On overflow from_chars still moves ptr past the digits. So "99999999999" is out of range,
    // while "99999999999x" stops short of end and falls to the next check.
    if (ec == std::errc::result_out_of_range && ptr == end) {
        const bool any = min == INT32_MIN && max == INT32_MAX;
        throw usage_error(option + ": " + text + " is out of range" + (any ? "" : " (" + range + ")"));
    }
    if (text.empty() || ec != std::errc{} || ptr != end) {
        throw usage_error(option + ": '" + text + "' is not a whole number");
    }
    if (value < min || value > max) throw usage_error(option + ": " + text + " is outside " + range);
    return value;
}

}  // namespace vortane
