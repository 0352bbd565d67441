// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-number option values, with one message for each way they can be wrong.
#include <cstdint>
#include <string>

namespace vortane {

// The decimal integer in text (an optional minus sign and digits, nothing
// else) when it lies in min..max. Throws a usage ToolError naming option:
// "'12x' is not a whole number", "99999999999 is out of range (100..4000)"
// for one no 32-bit integer holds, "50 is outside 100..4000" otherwise.
int32_t whole_number(const std::string& option, const std::string& text, int32_t min, int32_t max);

}  // namespace vortane
