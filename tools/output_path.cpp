// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/output_path.h"

#include <filesystem>

#include "tools/tool_error.h"

namespace vortane {

namespace fs = std::filesystem;

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        // If the identity check itself fails, the answer comes from comparing the paths instead of
        // from an error.
        if (!ec) return same;
    }
    // weakly_canonical resolves the existing part of each path (symbolic
    // links, "..") and normalises the rest.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    // OUTPUT usually does not exist yet, so this textual comparison decides: "x/../a.wav" and
    // "a.wav" come out equal.
    return ca.lexically_normal() == cb.lexically_normal();
}

// The error_code form of is_directory gives false for a path that does not exist, so a new file
// name passes without an exception.
void check_output_path(const std::string& input, const std::string& output) {
    if (same_file(input, output)) {
        throw usage_error("OUTPUT '" + output + "' is the same file as INPUT: choose another name");
    }
    std::error_code ec;
    if (fs::is_directory(output, ec)) {
        throw usage_error("OUTPUT '" + output + "' is a folder, not a file name");
    }
}

}  // namespace vortane
