// SPDX-License-Identifier: GPL-3.0-or-later
// The table of options, the kept-settings form of the model's values, and
// named profiles.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "receiver/profile_book.h"
#include "receiver/receiver_options.h"
#include "receiver/receiver_values.h"

namespace vortane {
namespace {

TEST(OptionTable, RowsAreWholeAndTheirNamesUnique) {
    // insert().second is false for a word already in the set, so a repeated name, key, widget or
    // shortcut fails at the later row.
    std::set<std::string> names, keys, widgets, shortcuts;
    for (const OptionRow& r : option_rows()) {
        SCOPED_TRACE(r.name);
        // Addresses are compared, not contents: a row out of its place would make option_row hand
        // back another one.
        EXPECT_EQ(&option_row(r.id), &r) << "rows stand in the order of their ids";
        EXPECT_TRUE(names.insert(r.name).second);
        EXPECT_TRUE(keys.insert(r.settings_key).second);
        // Rows may have no widget or shortcut; the empty word is left out, as the second one would
        // count as a repeat.
        if (*r.widget != '\0') {
            EXPECT_TRUE(widgets.insert(r.widget).second);
        }
        if (*r.shortcut != '\0') {
            EXPECT_TRUE(shortcuts.insert(r.shortcut).second);
        }
        if (r.kind != OptionKind::text) {
            EXPECT_LE(r.min, r.fallback);
            EXPECT_GE(r.max, r.fallback);
        }
        if (r.kind == OptionKind::choice) {
            // Choices count from 0, so max is one less than the number of names: input_channel
            // takes 0 and 1, so its max is 1 and it needs two names.
            EXPECT_EQ(static_cast<size_t>(r.max) + 1, r.choices.size());
        }
        // A row that acts only in some modes says why it does nothing in the others.
        if (r.modes != in_all && r.stage != StageId::count) {
            EXPECT_STRNE(r.idle_note, "");
        }
    }
    // Every stage switch has its row.
    for (int32_t s = 0; s < kStageIds; ++s) {
        bool found = false;
        // Only a toggle counts: a level or width row that belongs to the stage does not switch it.
        for (const OptionRow& r : option_rows()) found |= r.kind == OptionKind::toggle && r.stage == StageId(s);
        EXPECT_TRUE(found) << "stage " << s;
    }
}

TEST(OptionTable, ValuesReadBackInTheirOwnWordsAndOutOfRangeIsRefused) {
    struct Case {
        Option id;
        const char* text;
        // nullopt stands for a refusal. 2147483648 is one more than an int32_t holds, so it must
        // not wrap round, while -100 can be held but lies out of range.
        std::optional<int32_t> want;
    } cases[] = {
        {Option::nr2, "on", 1},        {Option::nr2, "false", 0},        {Option::nr2, "maybe", std::nullopt},
        {Option::nr2_level, "40", 40}, {Option::nr2_level, "41", std::nullopt},
        {Option::cw_width, "2147483648", std::nullopt},                  {Option::cw_width, "-100", std::nullopt},
        {Option::cw_width, " 250 ", 250}, {Option::filter, "cw400", 1},  {Option::filter, "cw401", std::nullopt},
        {Option::input_channel, "left", 0}, {Option::input_channel, "1", 1},  // names, and the old index form
        {Option::pitch, "600Hz", std::nullopt},
    };
    for (const Case& c : cases) {
        const OptionRow& row = option_row(c.id);
        EXPECT_EQ(read_value(row, c.text), c.want) << row.name << " '" << c.text << "'";
        if (c.want) {
            // The written form need not be the text that was read: " 250 " may come back without
            // its spaces, but it must read as 250 again.
            EXPECT_EQ(read_value(row, value_text(row, *c.want)), c.want) << row.name;
        }
    }
}

TEST(KeptSettings, RoundTripAndCorruptValuesComeBackAsDefaultsWithANote) {
    ReceiverValues v = ReceiverValues::defaults();
    v[Option::filter] = *filter_index("ssb2400");
    v[Option::nr2] = 1;
    v[Option::nr2_level] = 33;
    v[Option::input_channel] = 0;
    v.text[static_cast<size_t>(Option::input_device)] = "pulse";
    v.notches = {700, 1500};
    std::vector<std::string> notes;
    // v sets a choice, a toggle, a level, a text and the notches, so a kind lost on the way shows
    // here.
    EXPECT_EQ(from_settings(to_settings(v), notes), v);
    EXPECT_TRUE(notes.empty());

    // A file of the last release: booleans and indexes as QSettings wrote
    // them, corrupt widths, and junk.
    const SettingsMap old = {
        {"filter/button", "cw400"},        {"filter/pitch", "700"},       {"filter/cw_width", "2147483648"},
        {"filter/ssb_low", "-100"},        {"GroupBoxDsp/ck_agc", "true"}, {"GroupBoxInput/cb_channel", "0"},
        {"notches/hz", "600, 1200"},       {"junk/\x01\x02", "garbage"},  {"GroupBoxDsp/tb_nr2", "x"},
    };
    notes.clear();
    const ReceiverValues read = from_settings(old, notes);
    EXPECT_EQ(read[Option::filter], *filter_index("cw400"));
    EXPECT_EQ(read[Option::pitch], 700);
    EXPECT_EQ(read[Option::agc], 1);
    EXPECT_EQ(read[Option::input_channel], 0);
    EXPECT_EQ(read.notches, (std::vector<int32_t>{600, 1200}));
    // Each bad value falls back on its own: 2147483648 is too large, -100 too low and "x" no
    // number, while the good values beside them are kept.
    EXPECT_EQ(read[Option::cw_width], option_row(Option::cw_width).fallback);
    EXPECT_EQ(read[Option::ssb_low], option_row(Option::ssb_low).fallback);
    EXPECT_EQ(read[Option::nr2_level], option_row(Option::nr2_level).fallback);
    // One note for each of the three bad values and none for the junk key. ASSERT stops a short
    // list here, as notes[0] is read next.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("cw-width '2147483648'"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("default 500"), std::string::npos) << notes[0];
    // The junk is not carried into what is written back.
    EXPECT_EQ(to_settings(read).count("junk/\x01\x02"), 0u);
}

TEST(Profiles, SaveRecallRenameRemoveAndKeep) {
    ProfileBook book;
    ReceiverValues cw = ReceiverValues::defaults();
    cw[Option::filter] = *filter_index("cw200");
    cw[Option::pitch] = 650;
    cw[Option::apf] = 1;
    cw.text[static_cast<size_t>(Option::input_device)] = "card A";
    ASSERT_TRUE(book.save("40m CW", cw));
    EXPECT_FALSE(book.save("a/b", cw));
    EXPECT_FALSE(book.save("   ", cw));
    EXPECT_FALSE(ProfileBook::name_problem("a\\b").empty());

    // Recalled over the current values: the station's devices stay.
    ReceiverValues now = ReceiverValues::defaults();
    now.text[static_cast<size_t>(Option::input_device)] = "card B";
    // The profile was saved with "card A"; the overlay takes filter, pitch and APF from it and
    // leaves the device as now has it.
    const ReceiverValues recalled = overlay_profile(now, *book.find("40m CW"));
    EXPECT_EQ(recalled[Option::filter], cw[Option::filter]);
    EXPECT_EQ(recalled[Option::pitch], 650);
    EXPECT_EQ(recalled[Option::apf], 1);
    EXPECT_EQ(recalled.text[static_cast<size_t>(Option::input_device)], "card B");

    ASSERT_TRUE(book.save("20m SSB", ReceiverValues::defaults()));
    EXPECT_FALSE(book.rename("40m CW", "20m SSB")) << "a taken name";
    // The refused rename must leave the old entry in place, or this one would find nothing to
    // rename.
    EXPECT_TRUE(book.rename("40m CW", "30m CW"));
    EXPECT_EQ(book.find("40m CW"), nullptr);

    ProfileBook kept;
    std::vector<std::string> notes;
    kept.load(book.to_settings(), notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(kept.names(), (std::vector<std::string>{"20m SSB", "30m CW"}));
    EXPECT_EQ((*kept.find("30m CW"))[Option::pitch], 650);
    EXPECT_TRUE(kept.remove("30m CW"));
    // remove tells whether there was such a profile, so the second call is false.
    EXPECT_FALSE(kept.remove("30m CW"));
}

}  // namespace
}  // namespace vortane
