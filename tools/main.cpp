// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter: runs a recording through the live program's CW/SSB filter.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/filter_tool.h"
#include "soundfile/partial_file_cleanup.h"
#include "tools/standard_descriptors.h"

int main(int argc, char** argv) {
    vortane::take_closed_standard_descriptors();
    vortane::remove_partial_output_on_signal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vortane::run_filter_tool(args, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
