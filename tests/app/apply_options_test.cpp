// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line choices applied to a real window on sandbox devices: rows
// picked by part of their name, a preset button, the pitch box and Start,
// with the same results as the same choices made by hand.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/apply_options.h"
#include "app/cw_listen_row.h"
#include "app/dsp_panel.h"
#include "control/filter_presets.h"
#include "dsp/stage_chain.h"
#include "tests/app/window_fixture.h"
#include "tests/support/alsa_sandbox.h"

namespace vortane::test {
namespace {

// Each test fills a WindowOptions, passes it to apply_options with the fixture's window, then
// reads the outcome back from two sides: the widgets the user sees and the state or engine values
// behind them. The window lives on an AlsaSandbox whose named devices become the rows of its
// lists, so the sandbox has to exist before the window and outlast it. Tests that depend on a
// window's starting values rebuild receiver and window for each case.
class ApplyOptions : public WindowTest {
protected:
    void SetUp() override {
        test_application();
        // Made before WindowTest::SetUp so that the window finds these devices. Each direction
        // lists its decoy first: a choice that simply fell on the top row would give the decoy and
        // fail the test.
        sandbox = std::make_unique<AlsaSandbox>(std::vector<SandboxDevice>{
            {"decoy_in", DeviceKind::capture, {}},
            {"radio", DeviceKind::capture, {}},
            {"decoy_out", DeviceKind::playback, {}},
            {"speaker", DeviceKind::playback, {}},
        });
        WindowTest::SetUp();
        // The streamed messages[0] is evaluated only when the assertion fails, which means the
        // list has an entry; on success the empty list is never indexed.
        ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    }

    void TearDown() override {
        WindowTest::TearDown();  // the engine closes the stream and shuts the library down
        // Released by hand after the base teardown: left to the destructors, this derived member
        // would go before anything the base class holds.
        sandbox.reset();
    }

    // Gives the row's text only when exactly one row is selected. Otherwise it gives a count such
    // as "(0 rows)" or "(2 rows)", which equals no device name here, so the comparison fails and
    // prints what was found.
    static std::string selected(const QListWidget* list) {
        const QList<QListWidgetItem*> items = list->selectedItems();
        return items.size() == 1 ? items[0]->text().toStdString() : "(" + std::to_string(items.size()) + " rows)";
    }

    std::unique_ptr<AlsaSandbox> sandbox;
};

TEST_F(ApplyOptions, PicksRowsByPartOfTheirNameAndStarts) {
    WindowOptions options;
    options.input = "RADI";  // any letter case
    options.output = "speak";
    options.table.values.emplace_back(Option::input_channel, 0);
    options.start = true;
    apply_options(*form, options);

    EXPECT_EQ(path->input_channel.load(), kLeftChannel);
    EXPECT_EQ(selected(form->input_list), "radio");
    EXPECT_EQ(selected(form->output_list), "speaker");
    EXPECT_TRUE(state->running.load());
    EXPECT_EQ(form->on_off_indicator->text(), "ON");
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    // The stream runs on the rows picked, not on the default device.
    EXPECT_TRUE(sandbox->wait_for_output("speaker", kBlockLength));
    form->Button2Click();
    // Completes the wait above: that one shows audio reached the speaker, these show the other two
    // playback rows left no output file.
    EXPECT_FALSE(std::filesystem::exists(sandbox->output_file("decoy_out")));
    EXPECT_FALSE(std::filesystem::exists(sandbox->output_file("default")));
}

TEST_F(ApplyOptions, TheFirstMatchingRowIsPicked) {
    // The rows: decoy_in, radio, default; decoy_out, speaker, default.
    ASSERT_EQ(form->input_list->count(), 3);
    ASSERT_EQ(form->output_list->count(), 3);
    struct Case {
        const char* input;
        const char* output;
        const char* input_row;
        const char* output_row;
    };
    // The letter "a" is absent from decoy_in, so radio is the first input row to match although
    // default has one too; "e" already matches decoy_out, ahead of speaker and default.
    const Case cases[] = {
        {"a", "e", "radio", "decoy_out"},  // both also in later rows
        {"DEFAULT", "ult", "default", "default"},
        {"coy", "eak", "decoy_in", "speaker"},
    };
    // The cases share one window, so each must also replace the selection before it; a row left
    // selected would show up as "(2 rows)".
    for (const Case& c : cases) {
        WindowOptions options;
        options.input = c.input;
        options.output = c.output;
        apply_options(*form, options);
        EXPECT_EQ(selected(form->input_list), c.input_row) << c.input;
        EXPECT_EQ(selected(form->output_list), c.output_row) << c.output;
    }
    EXPECT_FALSE(state->running.load());
}

// An empty preset or pitch stands for an option not given on the command line. The remaining
// fields are the expected label, band edges in Hz and pitch box text.
struct FilterCase {
    std::optional<std::string> preset;
    std::optional<int> pitch;
    std::string mode;
    int32_t low, high;
    std::string pitch_box;
};

TEST_F(ApplyOptions, PresetAndPitchActAsTheButtonAndTheBox) {
    // A CW preset is a width centred on the pitch: cw400 at 700 gives 700 - 200 = 500 and 700 +
    // 200 = 900. Without a pitch the box stays at 600, so cw50 gives 575 and 625.
    const FilterCase cases[] = {
        {"cw400", 700, "CW", 500, 900, "700"},
        {"cw50", std::nullopt, "CW", 575, 625, "600"},
        {"ssb2400", 700, "SSB", 300, 2400, "700"},  // the pitch does not move an SSB band
        {std::nullopt, 750, "Bypass", 100, 4000, "750"},
        {"bypass", std::nullopt, "Bypass", 100, 4000, "600"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.preset.value_or("no preset") + ", pitch " + (c.pitch ? std::to_string(*c.pitch) : "none"));
        // A fresh window each time, as at program start.
        form.reset();
        // The old window was built on the old receiver, so it is destroyed before the receiver is
        // replaced.
        new_receiver();
        form = std::make_unique<TForm1>(*receiver);
        WindowOptions options;
        options.preset = c.preset;
        options.pitch = c.pitch;
        apply_options(*form, options);
        EXPECT_EQ(form->mode_label->text().toStdString(), c.mode);
        EXPECT_EQ(state->edge_low.load(), c.low);
        EXPECT_EQ(state->edge_high.load(), c.high);
        EXPECT_EQ(form->pitch_box->currentText().toStdString(), c.pitch_box);
        EXPECT_FALSE(state->running.load());
    }
}

// The one list of presets (which the command lines read) and the window's
// buttons agree: each name presses a button that chooses what the list says.
TEST_F(ApplyOptions, EveryPresetOfTheListIsTheButtonOfItsName) {
    for (const FilterPreset& preset : kFilterPresets) {
        SCOPED_TRACE(std::string(preset.name));
        form.reset();
        new_receiver();
        form = std::make_unique<TForm1>(*receiver);
        WindowOptions options;
        options.preset = std::string(preset.name);
        apply_options(*form, options);
        switch (preset.kind) {
            case PresetKind::cw:
                EXPECT_EQ(form->mode_label->text().toStdString(), "CW");
                // For CW, hz is the full width around the untouched pitch of 600: a width of 400
                // expects edges at 400 and 800.
                EXPECT_EQ(state->edge_low.load(), 600 - preset.hz / 2);
                EXPECT_EQ(state->edge_high.load(), 600 + preset.hz / 2);
                break;
            case PresetKind::ssb:
                EXPECT_EQ(form->mode_label->text().toStdString(), "SSB");
                EXPECT_EQ(state->edge_low.load(), 300);
                // For SSB, hz is the upper edge itself, while the lower edge stays at 300.
                EXPECT_EQ(state->edge_high.load(), preset.hz);
                break;
            case PresetKind::bypass:
                EXPECT_EQ(form->mode_label->text().toStdString(), "Bypass");
                EXPECT_EQ(state->edge_low.load(), 100);
                EXPECT_EQ(state->edge_high.load(), 4000);
                break;
        }
    }
}

// The input name does match a row, and preset, pitch and start are valid too. One bad output name
// must still leave all of them unapplied, so names have to be resolved before anything is changed.
TEST_F(ApplyOptions, ANameThatMatchesNoRowChangesNothing) {
    WindowOptions options;
    options.input = "radio";
    options.output = "nosuch";
    options.preset = "cw400";
    options.pitch = 700;
    options.start = true;
    try {
        apply_options(*form, options);
        // Reached only if apply_options returns normally, so a missing exception counts as a
        // failure.
        ADD_FAILURE() << "no error";
    } catch (const CommandLineError& e) {
        // The message has to repeat the option together with the text given for it.
        EXPECT_NE(std::string(e.what()).find("--output nosuch"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(form->input_list->selectedItems().isEmpty());
    EXPECT_TRUE(form->output_list->selectedItems().isEmpty());
    // Bypass and 600 are what a fresh window shows, not the CW and 700 asked for.
    EXPECT_EQ(form->mode_label->text(), "Bypass");
    EXPECT_EQ(form->pitch_box->currentText(), "600");
    EXPECT_FALSE(state->running.load());
}

// The DSP switches tick their check boxes as a click would, and take effect
// in the engine; --notch places its notches (and turns Notch on).
TEST_F(ApplyOptions, DspSwitchesTickThePanelAndReachTheEngine) {
    WindowOptions options;
    // Switches before the levels they take, as a command line may give them.
    options.table.notches = {800, 1200};
    for (Option id : {Option::sharp, Option::notch, Option::nr2, Option::agc, Option::low_latency,
                      Option::spectrum_db, Option::track}) {
        // For a switch the value 1 means on; the entries below carry levels in the same list.
        options.table.values.emplace_back(id, 1);
    }
    options.table.values.emplace_back(Option::nr2_level, 31);
    options.table.values.emplace_back(Option::apf_width, 60);
    options.table.values.emplace_back(Option::volume, -6);
    options.preset = "cw200";
    apply_options(*form, options);
    const DspPanel& dsp = *form->dsp_panel;
    EXPECT_EQ(engine->path.stages.nr2().suppress_db(), 31);
    // The width arrives although the options never switch this stage on, and its check box must
    // stay clear below: setting a level does not enable its stage.
    EXPECT_EQ(engine->path.stages.apf().width_hz(), 60.0);
    EXPECT_EQ(engine->path.stages.level().volume_db(), -6);
    EXPECT_EQ(dsp.slider(Option::volume)->value(), -6);
    EXPECT_EQ(form->mode_label->text(), "CW");
    EXPECT_TRUE(dsp.ck_sharp->isChecked());
    EXPECT_TRUE(dsp.ck_notch->isChecked());
    EXPECT_EQ(dsp.notches(), (std::vector<int32_t>{800, 1200}));
    // Options that were not given must stay off, here and in the other false checks below.
    EXPECT_FALSE(dsp.ck_auto_notch->isChecked());
    EXPECT_FALSE(dsp.ck_apf->isChecked());
    EXPECT_TRUE(dsp.check(Option::agc)->isChecked());
    EXPECT_FALSE(dsp.check(Option::binaural)->isChecked());
    const StageChain& stages = engine->path.stages;
    EXPECT_TRUE(stages.enabled(StageId::nr2));
    EXPECT_TRUE(stages.enabled(StageId::agc));
    EXPECT_FALSE(stages.enabled(StageId::auto_notch));
    EXPECT_FALSE(stages.enabled(StageId::nb));
    EXPECT_TRUE(stages.enabled(StageId::notch));
    // Marks keep the order of the list, so index 1 holds the second notch.
    EXPECT_EQ(engine->path.notch_marks[1].load(), 1200);
    EXPECT_TRUE(engine->audio.low_latency);
    EXPECT_TRUE(engine->path.spectrum_db.load());
    EXPECT_TRUE(form->cw_row->ck_track->isChecked());
    EXPECT_TRUE(engine->path.cw.track.load());
    EXPECT_FALSE(form->cw_row->ck_decode->isChecked());
    EXPECT_FALSE(engine->path.cw.decode.load());
}

}  // namespace
}  // namespace vortane::test
