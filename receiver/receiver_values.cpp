// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/receiver_values.h"

#include <algorithm>
#include <charconv>

#include "engine/notch_list.h"
#include "engine/stage_options.h"

namespace vortane {

namespace {

// "600, 1200" -> {600, 1200}; false when a part is not a notch frequency.
bool read_notches(const std::string& text, std::vector<int32_t>& out) {
    // Parsed values gather here, so a false return leaves the caller's list as it was.
    std::vector<int32_t> notches;
    size_t at = 0;
    // Uses <= so that empty text, or the end after a trailing comma, gives one last empty part.
    // The final step puts at one past the size and ends the loop.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string part = text.substr(at, comma - at);
        // For a part of blanks only, npos clears the string here, and npos + 1 wraps to 0 in the
        // next erase. Empty parts are then skipped, so "600,,1200," reads as {600, 1200}.
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        if (!part.empty()) {
            int32_t hz = 0;
            const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), hz);
            // The ptr check refuses trailing characters: "600Hz" parses as 600 but stops at the H.
            if (ec != std::errc{} || ptr != part.data() + part.size() || hz < kNotchMinHz || hz > kNotchMaxHz) {
                return false;
            }
            if (static_cast<int32_t>(notches.size()) == NotchList::kMaxNotches) return false;
            notches.push_back(hz);
        }
        at = comma + 1;
    }
    out = notches;
    return true;
}

}  // namespace

ReceiverValues ReceiverValues::defaults() {
    ReceiverValues v;
    // Text rows get their fallback in number too; their text stays empty.
    for (const OptionRow& r : option_rows()) v[r.id] = r.fallback;
    return v;
}

bool in_profile(const OptionRow& row) { return row.kind != OptionKind::text && !radio_row(row.id); }

SettingsMap to_settings(const ReceiverValues& values) {
    SettingsMap map;
    for (const OptionRow& r : option_rows()) {
        const size_t i = static_cast<size_t>(r.id);
        map[r.settings_key] = r.kind == OptionKind::text ? values.text[i] : value_text(r, values.number[i]);
    }
    std::string notches;
    for (const int32_t hz : values.notches) {
        if (!notches.empty()) notches.push_back(',');
        notches.append(std::to_string(hz));
    }
    // Stored even when empty; read_notches turns an empty text back into an empty list.
    map[kNotchesKey] = notches;
    return map;
}

ReceiverValues from_settings(const SettingsMap& map, std::vector<std::string>& notes, std::vector<Option>* present) {
    // Starting from the defaults means a missing or unreadable key needs no assignment below. Only
    // the unreadable one gets a note.
    ReceiverValues values = ReceiverValues::defaults();
    for (const OptionRow& r : option_rows()) {
        const auto it = map.find(r.settings_key);
        if (it == map.end()) continue;
        // Recorded before parsing, so an unreadable row still counts as named.
        if (present != nullptr) present->push_back(r.id);
        const size_t i = static_cast<size_t>(r.id);
        if (r.kind == OptionKind::text) {
            values.text[i] = it->second;
        } else if (const auto v = read_value(r, it->second)) {
            values.number[i] = *v;
        } else {
            notes.push_back(std::string(r.name) + " '" + it->second + "' unreadable: default " +
                            value_text(r, r.fallback) + " used");
        }
    }
    // One bad entry drops the whole list. Notches have no Option id, so present never mentions
    // them.
    if (const auto it = map.find(kNotchesKey); it != map.end() && !read_notches(it->second, values.notches)) {
        notes.push_back("notches '" + it->second + "' unreadable: none placed");
    }
    return values;
}

}  // namespace vortane
