// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A mistake on a command line: one line for the user, naming the option and
// quoting what was typed, without the program's name.
#include <stdexcept>

namespace vortane {

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vortane
