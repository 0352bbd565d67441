// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio models hamlib knows, for --list-rigs and the window's choice.
#include <cstdint>
#include <string>
#include <vector>

namespace vortane {

struct RigModel {
    int32_t model;     // hamlib's number, as --rig takes it
    std::string maker;
    std::string name;
};

// Every model, by number.
std::vector<RigModel> rig_models();

// One line per model: "  3073  Icom IC-7300".
std::string rig_models_text();

}  // namespace vortane
