// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one error type of the file tool: a message for the user (one line, no
// trailing full stop) and the exit code it ends the program with.
#include <stdexcept>
#include <string>

#include "soundfile/sound_file_error.h"

namespace vortane {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRuntime = 1;  // a file could not be read, written or understood
inline constexpr int kExitUsage = 2;    // bad command line or option value

class ToolError : public std::runtime_error {
public:
    ToolError(int exit_code, const std::string& message)
        : std::runtime_error(message), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

inline ToolError usage_error(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError file_error(const std::string& message) { return ToolError(kExitRuntime, message); }

}  // namespace vortane
