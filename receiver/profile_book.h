// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Named snapshots of the receiver model: saved, recalled, renamed and
// deleted by name, and kept as one settings map ("NAME/key" = value).
#include <map>
#include <string>
#include <vector>

#include "receiver/receiver_values.h"

namespace vortane {

class ProfileBook {
public:
    // A name a profile may have: 1..40 characters, no '/' or '\\', not only
    // spaces (the settings map nests keys with '/'). The message why not, or empty.
    static std::string name_problem(const std::string& name);

    std::vector<std::string> names() const;
    bool has(const std::string& name) const { return profiles_.count(name) != 0; }

    // Saves (or replaces) a profile from a snapshot: only the rows that belong
    // in a profile are kept. False when the name is not allowed.
    bool save(const std::string& name, const ReceiverValues& values);
    // The snapshot under name, or null.
    const ReceiverValues* find(const std::string& name) const;
    bool remove(const std::string& name);
    // False when from is missing, to is not allowed or taken.
    bool rename(const std::string& from, const std::string& to);

    SettingsMap to_settings() const;
    // Replaces the book with the profiles a map holds; notes name what was unreadable.
    void load(const SettingsMap& map, std::vector<std::string>& notes);

private:
    std::map<std::string, SettingsMap> profiles_;  // by name: each row's value in its own words
    mutable std::map<std::string, ReceiverValues> read_;  // read from profiles_ on demand
};

// The profile's values laid over current ones: the rows a profile holds
// replace, the others (devices, folder) stay.
ReceiverValues overlay_profile(const ReceiverValues& current, const ReceiverValues& profile);

}  // namespace vortane
