// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A snapshot of the receiver model's values, and its form as kept settings:
// a plain map of keys to texts. Reading a map takes each key the table knows;
// a value that is out of range or unreadable comes back as its default with a
// note saying which, and keys the table does not know are left behind.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "receiver/receiver_options.h"

namespace vortane {

using SettingsMap = std::map<std::string, std::string>;

inline constexpr const char* kNotchesKey = "notches/hz";

struct ReceiverValues {
    std::array<int32_t, kOptions> number{};   // every row but the text ones
    std::array<std::string, kOptions> text{};  // the text rows
    std::vector<int32_t> notches;              // manual notches, Hz, in the order placed

    // The values of the original start.
    static ReceiverValues defaults();

    int32_t operator[](Option id) const { return number[static_cast<size_t>(id)]; }
    int32_t& operator[](Option id) { return number[static_cast<size_t>(id)]; }
    bool operator==(const ReceiverValues&) const = default;
};

// Every row (and the notches) under its settings key, in the row's own words.
SettingsMap to_settings(const ReceiverValues& values);

// The values a map holds, the others at their defaults. `present` lists the
// rows the map named (readable or not), `notes` what came back as a default.
ReceiverValues from_settings(const SettingsMap& map, std::vector<std::string>& notes,
                             std::vector<Option>* present = nullptr);

// Whether a row belongs in a named profile: the filter, pitch and stages do;
// the devices, the recordings' folder and the radio link belong to the
// station, not to a band.
bool in_profile(const OptionRow& row);

}  // namespace vortane
