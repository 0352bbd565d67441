// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error of the sound-file layer: a one-line message for the user (no
// trailing full stop), the system's errno where one caused it, and whether
// libsndfile refused the format itself rather than the file.
#include <stdexcept>
#include <string>

namespace vortane {

class SoundFileError : public std::runtime_error {
public:
    explicit SoundFileError(const std::string& message, int saved_errno = 0, bool format_refused = false)
        : std::runtime_error(message), saved_errno_(saved_errno), format_refused_(format_refused) {}
    int saved_errno() const { return saved_errno_; }
    bool format_refused() const { return format_refused_; }

private:
    int saved_errno_;
    bool format_refused_;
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

}  // namespace vortane
