// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole vortane-filter program behind main(): options, filter choice, the
// run and its closing line, and the one-line errors with their exit codes.
#include <cstdio>
#include <string>
#include <vector>

namespace vortane {

// args: the arguments after the program name. Writes --help, --print-taps and
// the summary line to out; errors (and the progress bar, when err_is_terminal)
// to err. Returns the exit code: 0 done, 1 file error, 2 bad usage.
int run_filter_tool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                    bool err_is_terminal);

}  // namespace vortane
