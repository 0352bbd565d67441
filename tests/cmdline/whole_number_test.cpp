// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-number option values: what is taken, and the one message for each way
// a value can be wrong, at the edges where integer reading goes wrong.
#include "cmdline/whole_number.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vortane::test {
namespace {

// Checks whole_number and one_of, which turn an option's text into a number or throw OptionError.
// This helper runs one call and gives back the exception's text, or "(accepted)" if nothing was
// thrown, so a bad value that gets through shows up as a wrong message. Accepted values and
// mistakes have their own tables, and list options come last.
std::string error_of(auto&& parse) {
    try {
        parse();
    } catch (const OptionError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(WholeNumber, TakesTheRangeAndItsEnds) {
    // Both ends of a range belong to it. With thousands_suffix the k or K is optional and
    // multiplies by 1000, so 1000K lands exactly on the upper end, 1000000. INT32_MIN is here
    // because its digits without the sign, 2147483648, do not fit in an int32_t.
    const struct {
        const char* text;
        NumberRange range;
        NumberForm form;
        int32_t value;
    } cases[] = {
        {"100", {100, 4000, "Hz"}, NumberForm::plain, 100},
        {"4000", {100, 4000, "Hz"}, NumberForm::plain, 4000},
        {"-40", {-40, 20, "dB"}, NumberForm::plain, -40},
        {"-2147483648", {INT32_MIN, INT32_MAX, ""}, NumberForm::plain, INT32_MIN},
        {"48k", {1000, 1000000, "Hz"}, NumberForm::thousands_suffix, 48000},
        {"1000K", {1000, 1000000, "Hz"}, NumberForm::thousands_suffix, 1000000},
        {"44100", {1000, 1000000, "Hz"}, NumberForm::thousands_suffix, 44100},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_number("-x", c.text, c.range, c.form), c.value) << c.text;
}

TEST(WholeNumber, EveryMistakeNamesTheOptionQuotesTheTextAndGivesTheRange) {
    const NumberRange hz{100, 4000, "Hz"};
    const NumberRange rate{1000, 1000000, "Hz"};
    // Text that is not wholly a number gets one message, and a number beyond the range gets the
    // other, however many digits it has. 4294967396 is 2^32 + 100, so a reader that wrapped to 32
    // bits would see 100 and accept it. A range with an empty unit ends its message right after
    // the upper limit, with no blank.
    const struct {
        const char* text;
        NumberRange range;
        NumberForm form;
        const char* message;
    } cases[] = {
        {"", hz, NumberForm::plain, "--pitch: '' is not a whole number in 100..4000 Hz"},
        {"7OO", hz, NumberForm::plain, "--pitch: '7OO' is not a whole number in 100..4000 Hz"},
        {"+700", hz, NumberForm::plain, "--pitch: '+700' is not a whole number in 100..4000 Hz"},
        {" 700", hz, NumberForm::plain, "--pitch: ' 700' is not a whole number in 100..4000 Hz"},
        {"700.0", hz, NumberForm::plain, "--pitch: '700.0' is not a whole number in 100..4000 Hz"},
        {"-", hz, NumberForm::plain, "--pitch: '-' is not a whole number in 100..4000 Hz"},
        {"48k", hz, NumberForm::plain, "--pitch: '48k' is not a whole number in 100..4000 Hz"},
        {"99", hz, NumberForm::plain, "--pitch: '99' is outside 100..4000 Hz"},
        {"4294967396", hz, NumberForm::plain, "--pitch: '4294967396' is outside 100..4000 Hz"},
        {"99999999999999999999999", hz, NumberForm::plain,
         "--pitch: '99999999999999999999999' is outside 100..4000 Hz"},
        {"-99999999999999999999999", hz, NumberForm::plain,
         "--pitch: '-99999999999999999999999' is outside 100..4000 Hz"},
        {"0", {1, 10, ""}, NumberForm::plain, "--pitch: '0' is outside 1..10"},
        {"48kk", rate, NumberForm::thousands_suffix, "--pitch: '48kk' is not a whole number in 1000..1000000 Hz"},
        {"k", rate, NumberForm::thousands_suffix, "--pitch: 'k' is not a whole number in 1000..1000000 Hz"},
        {"-1", rate, NumberForm::thousands_suffix, "--pitch: '-1' is outside 1000..1000000 Hz"},
        {"-1k", rate, NumberForm::thousands_suffix, "--pitch: '-1k' is outside 1000..1000000 Hz"},
        {"0k", rate, NumberForm::thousands_suffix, "--pitch: '0k' is outside 1000..1000000 Hz"},
        {"1001k", rate, NumberForm::thousands_suffix, "--pitch: '1001k' is outside 1000..1000000 Hz"},
        // 4294968k wraps to 704 in 32 bits, 9223372036854776k in 64.
        {"4294968k", rate, NumberForm::thousands_suffix, "--pitch: '4294968k' is outside 1000..1000000 Hz"},
        {"9223372036854776k", rate, NumberForm::thousands_suffix,
         "--pitch: '9223372036854776k' is outside 1000..1000000 Hz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { whole_number("--pitch", c.text, c.range, c.form); }), c.message) << c.text;
    }
}

TEST(WholeNumber, OneOfAListNamesTheList) {
    constexpr std::array<int32_t, 3> widths{50, 100, 200};
    EXPECT_EQ(one_of("--cw", "100", widths, "Hz"), 100);
    // Unlike whole_number, one_of has a single message for all of these: a number not in the list,
    // no number, empty text and a value too large for 32 bits. -50 must not match the 50 in the
    // list.
    for (const char* text : {"300", "abc", "", "99999999999", "-50"}) {
        const std::string expected = std::string("--cw: '") + text + "' is not one of 50, 100 or 200 Hz";
        EXPECT_EQ(error_of([&] { one_of("--cw", text, widths, "Hz"); }), expected);
    }
}

}  // namespace
}  // namespace vortane::test
