// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/option_request.h"

#include "cmdline/whole_number.h"

namespace vortane {

namespace {

// The rows each program reads through the table: the stages and the
// listening switches (the window program also its display choices).
bool read_here(const OptionRow& row, OptionProgram program) {
    // Refused whatever the program's own flags say, so a program that offers these rows has to
    // read them itself.
    if (row.id == Option::filter || row.id == Option::pitch || row.kind == OptionKind::text) return false;
    return program == OptionProgram::window ? row.window_option : row.filter_option;
}

// Searching from position 0 makes this a prefix test: "--nr2" is looked up as "nr2", while "nr2"
// without dashes gives null. Null also stands for a row the program does not read, so callers
// report both cases as unknown.
const OptionRow* row_named(std::string_view name, OptionProgram program) {
    if (name.rfind("--", 0) != 0) return nullptr;
    const OptionRow* row = option_named(name.substr(2));
    return row != nullptr && read_here(*row, program) ? row : nullptr;
}

// Help starts on the same line if a space is left before it, otherwise on the next. With column
// 24, an option text of 21 characters makes a line of 23 and still fits (23 + 1 is not above 24);
// one of 22 gets a line to itself.
void add_help_line(std::string& out, const std::string& left, const std::string& help, int column) {
    std::string line = "  " + left;
    if (static_cast<int>(line.size()) + 1 > column) {
        out += line + "\n";
        line.clear();
    }
    // After a break the line is empty and this makes the whole indent. The test above keeps the
    // line shorter than column, so nothing is cut off.
    line.resize(static_cast<size_t>(column), ' ');
    out += line + help + "\n";
}

std::string choices_text(const OptionRow& row) {
    std::string out;
    for (const char* c : row.choices) out += (out.empty() ? "" : ", ") + std::string(c);
    return out;
}

}  // namespace

// The notch is answered before the lookup because its row holds the on/off state, while the option
// takes a frequency.
OptionArity table_option_arity(std::string_view name, OptionProgram program) {
    if (name == "--notch") return OptionArity::value;
    const OptionRow* row = row_named(name, program);
    if (row == nullptr) return OptionArity::unknown;
    return row->kind == OptionKind::toggle ? OptionArity::flag : OptionArity::value;
}

// Values are appended in the order given and not merged; the value is read before anything is
// appended, so an OptionError leaves the request as it was.
void take_table_option(OptionRequest& request, std::string_view name, const std::string& value,
                       OptionProgram program) {
    if (name == "--notch") {
        // Tested before the value is read, so a notch too many is reported as such even if its
        // frequency is malformed. Repeats of one frequency count separately.
        if (static_cast<int32_t>(request.notches.size()) == kMaxNotches) {
            throw OptionError(std::string(name) + ": at most " + std::to_string(kMaxNotches) + " notches");
        }
        request.notches.push_back(whole_number(name, value, {kNotchMinHz, kNotchMaxHz, "Hz"}));
        request.values.emplace_back(Option::notch, 1);
        return;
    }
    const OptionRow* row = row_named(name, program);
    if (row == nullptr) throw OptionError("unknown option " + std::string(name) + " (see --help)");
    switch (row->kind) {
        case OptionKind::toggle: request.values.emplace_back(row->id, 1); break;
        case OptionKind::number:
            request.values.emplace_back(row->id, whole_number(name, value, {row->min, row->max, row->unit}));
            break;
        // Stored as the position in the row's list: the third word is kept as 2, so reordering the
        // choices changes what a stored number means. Capitals matter in the comparison.
        case OptionKind::choice:
            for (size_t i = 0; i < row->choices.size(); ++i) {
                if (value == row->choices[i]) {
                    request.values.emplace_back(row->id, static_cast<int32_t>(i));
                    return;
                }
            }
            throw OptionError(std::string(name) + ": '" + value + "' is not one of " + choices_text(*row));
        case OptionKind::text: break;
    }
}

StageSettings stage_settings_of(const OptionRequest& request) {
    StageSettings out;
    for (const OptionRow& row : option_rows()) {
        if (row.set_stage != nullptr) out.values.push_back({row.set_stage, row.fallback});
    }
    // Later pairs overwrite earlier ones, so the last of a repeated option wins over both the
    // earlier ones and the fallback.
    for (const auto& [id, value] : request.values) {
        const OptionRow& row = option_row(id);
        if (row.kind == OptionKind::toggle && row.stage != StageId::count) {
            out.on[static_cast<size_t>(row.stage)] = value != 0;
        } else if (row.set_stage != nullptr) {
            // The setter's address is the key that finds the entry made for this row in the first
            // loop.
            for (StageValueSetting& s : out.values) {
                if (s.set == row.set_stage) s.value = value;
            }
        }
    }
    out.notches = request.notches;
    return out;
}

std::string table_options_help(int column, OptionProgram program, bool stages_only) {
    std::string out;
    for (const OptionRow& r : option_rows()) {
        if (stages_only && r.stage == StageId::count && r.set_stage == nullptr) continue;
        // Handled ahead of read_here, so the notch is listed for both programs and with its own
        // range in hertz.
        if (r.id == Option::notch) {
            add_help_line(out, "--notch HZ",
                          "a manual notch at HZ, " + range_text({kNotchMinHz, kNotchMaxHz, "Hz"}) + "; repeat for up to " +
                              std::to_string(kMaxNotches),
                          column);
            continue;
        }
        if (!read_here(r, program) || r.kind == OptionKind::choice) continue;  // the channel: with the devices
        if (r.kind == OptionKind::toggle) {
            add_help_line(out, std::string("--") + r.name, r.help, column);
        } else {
            add_help_line(out, std::string("--") + r.name + " " + r.arg,
                          std::string(r.help) + ", " + range_text({r.min, r.max, r.unit}) + " (default " +
                              std::to_string(r.fallback) + ")",
                          column);
        }
    }
    return out;
}

}  // namespace vortane
