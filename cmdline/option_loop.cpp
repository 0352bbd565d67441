// SPDX-License-Identifier: GPL-3.0-or-later
#include "cmdline/option_loop.h"

#include <optional>

namespace vortane {

// Walks the words of a command line and hands each to the callbacks of an OptionGrammar. A word is
// tried in a fixed order: operand, the "--" terminator, the program's own words, and last an
// option whose arity decides whether a value belongs to it. Mistakes leave as OptionError at the
// first bad word, after earlier words have already been passed on. A grammar can build its arity
// callback on arity_among, which searches the flags first, so a name in both lists counts as a
// flag.
OptionArity arity_among(std::string_view name, std::initializer_list<std::string_view> flags,
                        std::initializer_list<std::string_view> with_value) {
    for (std::string_view flag : flags) {
        if (name == flag) return OptionArity::flag;
    }
    for (std::string_view option : with_value) {
        if (name == option) return OptionArity::value;
    }
    return OptionArity::unknown;
}

// The result refers into args, so it is valid only as long as that vector is unchanged.
const std::string& value_after(const std::vector<std::string>& args, size_t i) {
    if (i + 1 >= args.size()) throw OptionError(args[i] + " needs a value");
    return args[i + 1];
}

void read_options(const std::vector<std::string>& args, size_t first, const OptionGrammar& grammar) {
    bool options_done = false;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size test comes before arg[0], so an empty word is never indexed; it and a lone "-"
        // count as operands.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (!grammar.operand) throw OptionError("unexpected argument '" + arg + "' (see --help)");
            grammar.operand(arg);
            continue;
        }
        if (arg == "--" && grammar.double_dash_ends_options) {
            options_done = true;
            continue;
        }
        if (const size_t taken = grammar.own_words(args, i); taken > 0) {
            // The loop's own ++i steps over the last word taken: two words taken at index 3 make i
            // 4 here and 5 on the next round.
            i += taken - 1;
            continue;
        }

        std::string name = arg;
        if (const std::string_view alias = grammar.long_name_of(arg); !alias.empty()) name = alias;
        std::optional<std::string> value;
        // Only names starting with "--" are split, at the first '='. "--pitch=700" gives "--pitch"
        // and "700"; "--pitch=" gives an empty value that still counts as given, so the next word
        // is not consumed.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        switch (grammar.arity(name)) {
            case OptionArity::flag:
                if (value) throw OptionError(name + " takes no value");
                break;
            case OptionArity::value:
                // value_after receives the option's own index, and the increment then moves i onto
                // the value so the loop passes over it. The value may itself start with '-', as a
                // negative number does.
                if (!value) value = value_after(args, i++);
                break;
            case OptionArity::unknown:
                throw OptionError("unknown option " + arg + " (see --help)");
        }
        grammar.take(name, value.value_or(""));
    }
}

}  // namespace vortane
