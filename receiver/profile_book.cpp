// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/profile_book.h"

namespace vortane {

namespace {

// Counted in bytes, so a name with accented letters in UTF-8 reaches the limit with fewer
// characters.
constexpr size_t kMaxNameLength = 40;

// Goes through the full settings map so a profile is worded as the settings are; the notch list is
// no row of the table and is copied by its own key.
SettingsMap profile_rows(const ReceiverValues& values) {
    SettingsMap all = to_settings(values);
    SettingsMap kept;
    for (const OptionRow& r : option_rows()) {
        if (in_profile(r)) kept[r.settings_key] = all[r.settings_key];
    }
    kept[kNotchesKey] = all[kNotchesKey];
    return kept;
}

}  // namespace

std::string ProfileBook::name_problem(const std::string& name) {
    // An empty name finds no such character either, so one message serves both.
    if (name.find_first_not_of(' ') == std::string::npos) return "a profile needs a name";
    if (name.size() > kMaxNameLength) return "a profile's name has at most " + std::to_string(kMaxNameLength) + " characters";
    if (name.find_first_of("/\\") != std::string::npos) return "a profile's name has no '/' or '\\'";
    return {};
}

std::vector<std::string> ProfileBook::names() const {
    std::vector<std::string> out;
    for (const auto& [name, rows] : profiles_) out.push_back(name);
    return out;
}

bool ProfileBook::save(const std::string& name, const ReceiverValues& values) {
    if (!name_problem(name).empty()) return false;
    profiles_[name] = profile_rows(values);
    // The cached reading belongs to the rows just replaced; left in place, find() would go on
    // returning the old values.
    read_.erase(name);
    return true;
}

// Reads a profile once and caches it. The pointer stays good while other names are looked up,
// since map nodes do not move, but ends when this name is saved, removed or renamed, or the book
// is loaded.
const ReceiverValues* ProfileBook::find(const std::string& name) const {
    const auto it = profiles_.find(name);
    if (it == profiles_.end()) return nullptr;
    auto cached = read_.find(name);
    if (cached == read_.end()) {
        std::vector<std::string> notes;
        cached = read_.emplace(name, from_settings(it->second, notes)).first;
    }
    return &cached->second;
}

bool ProfileBook::remove(const std::string& name) {
    read_.erase(name);
    return profiles_.erase(name) != 0;
}

bool ProfileBook::rename(const std::string& from, const std::string& to) {
    const auto it = profiles_.find(from);
    // Renaming a profile to its present name fails too, as that name is taken.
    if (it == profiles_.end() || !name_problem(to).empty() || profiles_.count(to) != 0) return false;
    SettingsMap rows = std::move(it->second);
    profiles_.erase(it);
    read_.erase(from);
    profiles_[to] = std::move(rows);
    return true;
}

SettingsMap ProfileBook::to_settings() const {
    SettingsMap out;
    for (const auto& [name, rows] : profiles_) {
        for (const auto& [key, value] : rows) out[name + "/" + key] = value;
    }
    return out;
}

void ProfileBook::load(const SettingsMap& map, std::vector<std::string>& notes) {
    profiles_.clear();
    read_.clear();
    std::map<std::string, SettingsMap> rows;
    for (const auto& [key, value] : map) {
        const size_t slash = key.find('/');
        // Split at the first slash: "dx/volume" is key "volume" of profile "dx". Keys without a
        // slash or with a barred name are passed over without a note.
        if (slash == std::string::npos) continue;
        const std::string name = key.substr(0, slash);
        if (!name_problem(name).empty()) continue;
        rows[name][key.substr(slash + 1)] = value;
    }
    for (auto& [name, profile] : rows) {
        std::vector<std::string> own;
        std::vector<Option> present;
        const ReceiverValues values = from_settings(profile, own, &present);
        for (const std::string& n : own) notes.push_back("profile " + name + ": " + n);
        if (present.empty()) continue;  // nothing of ours under that name
        // Written back from the values read, so a profile that came with a few keys ends up
        // holding all the profile rows.
        profiles_[name] = profile_rows(values);
    }
}

ReceiverValues overlay_profile(const ReceiverValues& current, const ReceiverValues& profile) {
    ReceiverValues out = current;
    for (const OptionRow& r : option_rows()) {
        if (in_profile(r)) out[r.id] = profile[r.id];
    }
    // Replaced even by an empty list: recalling a profile without notches clears the current ones.
    out.notches = profile.notches;
    return out;
}

}  // namespace vortane
