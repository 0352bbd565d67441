// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace vortane {

namespace {

// Probes the X server by opening a connection and closing it again, but only where Qt would use
// X11; otherwise the answer is true without a probe. An unset variable reads as empty.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

bool x_display_reachable(const CommandLine& command_line, std::string& message) {
    if (command_line.platform_given) return true;  // Qt's own choice and messages
    const std::string platform = variable("QT_QPA_PLATFORM");
    if (platform.empty() ? !variable("WAYLAND_DISPLAY").empty() : platform.rfind("xcb", 0) != 0) return true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = connection != nullptr && xcb_connection_has_error(connection) == 0;
    // xcb_connect returns a connection object even on failure, and that too must be released.
    if (connection != nullptr) xcb_disconnect(connection);
    if (!reached) {
        message = "vortane: cannot open the display \"" + variable("DISPLAY") +
                  "\": no X server answers there\n";
    }
    return reached;
}

}  // namespace vortane
