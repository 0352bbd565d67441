// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks on the OUTPUT path that must pass before anything is read or written.
#include <string>

namespace vortane {

// True when the two paths name the same file: by filesystem identity when both
// exist (hard links, symbolic links), else by their normalised absolute forms.
bool same_file(const std::string& a, const std::string& b);

// Throws a usage ToolError when OUTPUT is INPUT or an existing folder.
void check_output_path(const std::string& input, const std::string& output);

}  // namespace vortane
