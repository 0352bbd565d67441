// vortane-filter: runs a recording through the live program's CW/SSB filter.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/atomic_sound_writer.h"
#include "tools/filter_tool.h"

int main(int argc, char** argv) {
    vortane::remove_partial_output_on_signal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vortane::run_filter_tool(args, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
