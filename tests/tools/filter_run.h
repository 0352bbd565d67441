// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs vortane-filter (VORTANE_FILTER_EXE, defined by the test's target) in a
// scratch folder and keeps its exit status and what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/tools/sound_test_files.h"

namespace vortane::test {

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

inline ProgramRun run_program(const ScratchDir& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.path().string() + "' && '" VORTANE_FILTER_EXE "' " + args +
                            " >stdout.txt 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(dir.file("stdout.txt")),
            read_text(dir.file("stderr.txt"))};
}

}  // namespace vortane::test
