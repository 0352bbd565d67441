// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/port_problem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vortane {

std::string port_problem(const std::string& port) {
    if (port.empty()) return "no serial port given";
    // Non-blocking: a port whose modem lines are down must not hold the open.
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return {};
    }
    switch (errno) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return "no port " + port + " (radio unplugged or another name?)";
        case EACCES:
        case EPERM: return "no permission to open " + port + " (join the group that owns it, often dialout)";
        case EBUSY: return "port " + port + " is busy (another program holds it)";
        default: return port + ": " + std::strerror(errno);
    }
}

}  // namespace vortane
