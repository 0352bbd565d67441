// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option loop both programs run: long options as "--name VALUE" or
// "--name=VALUE", flags that take no value, short spellings of long options,
// words of a program's own grammar read first (Qt's options, sox's -t ...),
// and the words that are not options (file names). The messages:
//   unknown option --frobnicate (see --help)
//   --pitch needs a value
//   --start takes no value
//   unexpected argument 'file.wav' (see --help)
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_error.h"

namespace vortane {

enum class OptionArity { unknown, flag, value };

// What name is among a program's flags and its options with a value.
OptionArity arity_among(std::string_view name, std::initializer_list<std::string_view> flags,
                        std::initializer_list<std::string_view> with_value);

struct OptionGrammar {
    // What a long option ("--pitch") is.
    std::function<OptionArity(std::string_view name)> arity;
    // Takes one option by its long name; value is empty for a flag.
    std::function<void(const std::string& name, const std::string& value)> take;
    // The long name a short spelling stands for ("-h": "--help"), or empty.
    std::function<std::string_view(std::string_view word)> long_name_of = [](std::string_view) {
        return std::string_view{};
    };
    // Words the program reads itself before they are looked up as options:
    // returns how many words it took from index i on, 0 when args[i] is not its own.
    std::function<size_t(const std::vector<std::string>& args, size_t i)> own_words = [](const auto&, size_t) {
        return size_t{0};
    };
    // A word that is not an option; when empty such a word is refused.
    std::function<void(const std::string& word)> operand;
    // "--" ends the options: every word after it is an operand.
    bool double_dash_ends_options = false;
};

// Reads args[first...] by the grammar. Throws OptionError (and whatever take throws).
void read_options(const std::vector<std::string>& args, size_t first, const OptionGrammar& grammar);

// The word after args[i], the value of the option args[i]; throws "NAME needs a value" when there is none.
const std::string& value_after(const std::vector<std::string>& args, size_t i);

}  // namespace vortane
