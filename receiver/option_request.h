// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the option table as command-line options: --NAME for a switch,
// --NAME VALUE for a number or a choice, and --notch HZ (repeatable), read
// and listed from the table, so a range or a help line is written once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/option_loop.h"
#include "engine/stage_options.h"
#include "receiver/receiver_options.h"

namespace vortane {

// Which program reads the options.
enum class OptionProgram { window, filter };

// What a command line asked of the table's rows, in the order given.
struct OptionRequest {
    std::vector<std::pair<Option, int32_t>> values;
    std::vector<int32_t> notches;  // Hz; also switches Notch on
};

// What "--name" is among the table's options for a program (unknown when it
// is none of them). The rows a program reads in its own way (the filter, the
// pitch, the devices) are not among them.
OptionArity table_option_arity(std::string_view name, OptionProgram program);

// Takes one option. Throws OptionError with the shared messages.
void take_table_option(OptionRequest& request, std::string_view name, const std::string& value,
                       OptionProgram program);

// The switches and levels for --help (not the choices), in signal order,
// one or two lines each, indented by two with the help text starting at
// column `column`; only the stages' rows when `stages_only`.
std::string table_options_help(int column, OptionProgram program, bool stages_only = false);

// The stages' part of a request, as the signal path takes it (the other
// rows are left out).
StageSettings stage_settings_of(const OptionRequest& request);

}  // namespace vortane
