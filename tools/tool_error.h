// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one error type of the file tool: a message for the user (one line, no
// trailing full stop) and the exit code it ends the program with.
#include <stdexcept>
#include <string>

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

// libsndfile's message text as part of one of ours: without its "Error : "
// or "System error : " prefix and its closing full stop.
inline std::string library_words(const char* text) {
    std::string out = text != nullptr ? text : "unknown error";
    for (const std::string prefix : {"System error : ", "Error : "}) {
        if (out.rfind(prefix, 0) == 0) out.erase(0, prefix.size());
    }
    while (!out.empty() && (out.back() == '.' || out.back() == '\n')) out.pop_back();
    return out;
}

inline ToolError usage_error(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError file_error(const std::string& message) { return ToolError(kExitRuntime, message); }

}  // namespace vortane
