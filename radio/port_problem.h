// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a radio's serial port cannot be opened, in words a user can act on
// (unplugged, permission, busy); "" when it opens.
#include <string>

namespace vortane {

std::string port_problem(const std::string& port);

}  // namespace vortane
