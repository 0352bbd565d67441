// SPDX-License-Identifier: GPL-3.0-or-later
// The window's choices kept between runs: a window closed in one state and a
// new window (on a new engine) restored from the file come up in the same
// state, audio path included; a device that went away, odd stored values and
// an empty file leave the original start-up where they apply.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/dsp_panel.h"
#include "app/input_record_panel.h"
#include "app/profiles_panel.h"
#include "app/window_settings.h"
#include "dsp/filter_taps.h"
#include "dsp/stage_chain.h"
#include "tests/app/device_rows.h"
#include "tests/app/window_fixture.h"
#include "tests/support/alsa_sandbox.h"

namespace vortane::test {
namespace {

// Each test works on a real window over a sandbox of three ALSA devices and an INI file in a
// temporary folder. A test sets the window's controls or writes odd values into the file, then
// restores into a new or the same window and compares the widgets with the engine's state and
// audio path behind them. The reopening helper saves, destroys the window before its engine, and
// builds both again, so what comes back can only have come through the file. The last two tests
// add the keeper that saves by itself and the profiles, which are kept without that helper.
class WindowSettings : public WindowTest {
protected:
    void SetUp() override {
        test_application();
        // The sandbox has to stand before the base SetUp builds the window, because the device
        // lists are filled from it. It goes in the reverse order: TearDown removes the window
        // first and the sandbox after.
        sandbox = std::make_unique<AlsaSandbox>(std::vector<SandboxDevice>{
            {"radio", DeviceKind::capture, {}},
            {"usb_in", DeviceKind::capture, {}},
            {"speaker", DeviceKind::playback, {}},
        });
        ASSERT_TRUE(dir.isValid());
        WindowTest::SetUp();
    }

    void TearDown() override {
        WindowTest::TearDown();
        sandbox.reset();
    }

    // A new object on the same path at each call. QSettings objects on one file share their data
    // within a process, so a test sees what another object has set even before it is written to
    // disk.
    QSettings file() { return QSettings(dir.filePath("vortane.conf"), QSettings::IniFormat); }

    // Closes the window and opens a new one on a new engine, restored from the file.
    QStringList reopen() {
        {
            // The inner scope ends this QSettings before the old window goes; its destructor
            // writes pending changes to the file that the new window is then restored from.
            QSettings s = file();
            save_window_settings(*form, s);
        }
        // The window was built on a reference to the receiver, so it must be destroyed first.
        form.reset();
        receiver.reset();
        new_receiver();
        form = std::make_unique<TForm1>(*receiver);
        QSettings s = file();
        return restore_window_settings(*form, s);
    }

    // Gives the text only when exactly one row is selected. No selection and several both give an
    // empty string, which the tests read as no device picked.
    static QString selected(const QListWidget* list) {
        const QList<QListWidgetItem*> items = list->selectedItems();
        return items.size() == 1 ? items[0]->text() : QString();
    }

    // Calls the window's handler itself after setting the text, so the new pitch does not depend
    // on which combo box signal the window listens to.
    void type_pitch(const char* text) {
        form->pitch_box->setEditText(QString::fromLatin1(text));
        form->cb_pitchChange();
    }

    QTemporaryDir dir;
    std::unique_ptr<AlsaSandbox> sandbox;
};

// The values differ from the first-run ones (pitch 600, averaging 8, bars at 300 and 3000, width
// 500), so a restore that did nothing would fail here.
TEST_F(WindowSettings, ANewWindowComesBackAsTheLastOneClosed) {
    ASSERT_TRUE(pick_row(form->input_list, "usb_in"));
    ASSERT_TRUE(pick_row(form->output_list, "speaker"));
    form->ssb_low_bar->setValue(500);
    form->ssb_high_bar->setValue(2600);
    // Set to 300 while the CW 400 preset is then chosen: the bar's own value and the width in use
    // must be kept apart, so 300 is expected on the bar and 400 in the state after the reopening.
    form->cw_width_bar->setValue(300);
    form->averaging_box->setEditText("4");
    form->cb_avgChange();
    form->cw400_button->click();  // CW 400
    type_pitch("700");
    DspPanel& dsp = *form->dsp_panel;
    dsp.tb_nr2->setValue(33);
    dsp.ck_nr2->setChecked(true);
    dsp.slider(Option::volume)->setValue(-6);
    dsp.check(Option::agc)->setChecked(true);
    dsp.tb_apf_gain->setValue(12);
    dsp.ck_apf->setChecked(true);
    dsp.ck_low_latency->setChecked(true);
    dsp.ck_db->setChecked(true);
    dsp.add_notch(1000);
    dsp.add_notch(1500);
    dsp.ck_notch->setChecked(true);
    InputRecordPanel& extras = form->input_panel();
    extras.cb_channel->setCurrentIndex(kLeftChannel);
    extras.ck_record_input->setChecked(true);
    extras.cb_record_format->setCurrentIndex(1);
    extras.set_folder(dir.path());
    // A copy taken before the reopening, since the engine that holds these taps is destroyed
    // there. The new engine must arrive at equal taps from the stored choices.
    const Taps taps = state->active_taps.installed();

    // Every stored value is valid and both devices are still there, so the restore has nothing to
    // note.
    EXPECT_TRUE(reopen().isEmpty());

    EXPECT_EQ(selected(form->input_list), "usb_in");
    EXPECT_EQ(selected(form->output_list), "speaker");
    EXPECT_EQ(form->filter_in_use(), "cw400");
    EXPECT_TRUE(form->cw400_button->isChecked());
    EXPECT_FALSE(form->bypass_button->isChecked());
    EXPECT_EQ(state->filter_mode, mode_cw);
    EXPECT_EQ(state->cw_pitch, 700);
    // The band is the pitch plus and minus half the width: 700 - 200 = 500 and 700 + 200 = 900.
    // The upper edge shows that the CW band is in use, not the SSB bars, which stand at 500 and
    // 2600.
    EXPECT_EQ(state->edge_low, 500);
    EXPECT_EQ(state->edge_high, 900);
    EXPECT_EQ(state->cw_width, 400);
    EXPECT_EQ(state->avg_divisor, 4);
    EXPECT_EQ(state->active_taps.installed(), taps);
    EXPECT_EQ(form->cw_width_bar->value(), 300);
    EXPECT_EQ(form->ssb_low_bar->value(), 500);
    EXPECT_EQ(form->ssb_high_bar->value(), 2600);
    EXPECT_EQ(form->ssb_low_readout->text(), "500");
    EXPECT_EQ(form->ssb_high_readout->text(), "2600");

    // The panel and the audio path behind it.
    DspPanel& restored = *form->dsp_panel;
    EXPECT_TRUE(restored.ck_nr2->isChecked());
    // The tick alone would not show that the stage runs, so the box and the stage behind it are
    // checked separately.
    EXPECT_TRUE(path->stages.enabled(StageId::nr2));
    EXPECT_EQ(path->stages.nr2().suppress_db(), 33);
    EXPECT_TRUE(restored.check(Option::agc)->isChecked());
    EXPECT_TRUE(path->stages.enabled(StageId::agc));
    EXPECT_EQ(path->stages.level().volume_db(), -6);
    EXPECT_TRUE(path->stages.enabled(StageId::apf));
    EXPECT_EQ(path->stages.apf().gain_db(), 12);
    EXPECT_TRUE(audio->low_latency);
    EXPECT_TRUE(path->spectrum_db.load());
    EXPECT_FALSE(restored.ck_sharp->isChecked());
    EXPECT_EQ(restored.notches(), (std::vector<int32_t>{1000, 1500}));
    EXPECT_TRUE(path->stages.enabled(StageId::notch));
    // The marks count from 0, so index 1 is the second notch added, 1500.
    EXPECT_EQ(path->notch_marks[1].load(), 1500);

    // The input channel and the recorder's choices (never the Record switch).
    InputRecordPanel& kept = form->input_panel();
    // The combo box row and the channel number are the same value: the row was set with
    // kLeftChannel and the path must hold it too.
    EXPECT_EQ(path->input_channel.load(), kLeftChannel);
    EXPECT_TRUE(kept.ck_record_input->isChecked());
    EXPECT_EQ(kept.cb_record_format->currentText(), "WAV");
    EXPECT_EQ(kept.folder(), dir.path());
    EXPECT_FALSE(kept.b_record->isChecked());
}

TEST_F(WindowSettings, ManualModesAndBarsThatWouldCrossOnTheWayComeBack) {
    struct Case {
        const char* name;
        // A pointer to member instead of a pointer to the button, because reopening destroys the
        // window; the same entry then finds the button in the new one.
        QPushButton* TForm1::*button;
        int low, high, width;
        int32_t mode, edge_low, edge_high;
    };
    const Case cases[] = {
        // 3100 is above the upper bar's start (3000): set in the wrong order
        // the lower bar would snap back.
        {"ssb_man high band", &TForm1::ssb_manual_button, 3100, 3500, 500, mode_ssb_man, 3100, 3500},
        {"ssb_man low band", &TForm1::ssb_manual_button, 100, 200, 500, mode_ssb_man, 100, 200},
        {"cw_man width 120", &TForm1::cw_manual_button, 300, 3000, 120, mode_cw_man, 540, 660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The upper bar is set twice because either order can cross. For 3100 to 3500 it must rise
        // before the lower bar does. For 100 to 200 it would first fall below the lower bar's 300,
        // so it is set again once that bar is at 100.
        form->ssb_high_bar->setValue(c.high);  // raised first, then the lower one
        form->ssb_low_bar->setValue(c.low);
        form->ssb_high_bar->setValue(c.high);
        form->cw_width_bar->setValue(c.width);
        ((*form).*c.button)->click();
        // Stops here if the click did not choose the mode, so that a failure further down speaks
        // of the restore alone.
        ASSERT_EQ(state->filter_mode, c.mode);

        reopen();
        EXPECT_EQ(state->filter_mode, c.mode);
        // The manual SSB cases take their edges straight from the bars. The CW case takes them
        // from the pitch of 600 and the width of 120: 600 - 60 = 540 and 600 + 60 = 660, whatever
        // the SSB bars say.
        EXPECT_EQ(state->edge_low, c.edge_low);
        EXPECT_EQ(state->edge_high, c.edge_high);
        EXPECT_EQ(form->ssb_low_bar->value(), c.low);
        EXPECT_EQ(form->ssb_high_bar->value(), c.high);
        EXPECT_TRUE(((*form).*c.button)->isChecked());
        // Back to the first-run bars for the next case.
        form->ssb_low_bar->setValue(300);
        form->ssb_high_bar->setValue(3000);
    }
}

TEST_F(WindowSettings, AMissingDeviceIsNotedAndTheDefaultUsed) {
    {
        // Written straight into the file under the window's own keys: one device the sandbox has
        // and one it lacks.
        QSettings s = file();
        s.setValue("devices/input", "radio");
        s.setValue("devices/output", "gone_away");
    }
    QSettings s = file();
    const QStringList notes = restore_window_settings(*form, s);
    EXPECT_EQ(selected(form->input_list), "radio");
    // No row is selected for the missing device, and that stands for the default output. The input
    // that was found adds no note, hence exactly one.
    EXPECT_EQ(selected(form->output_list), "");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("gone_away")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("default output")) << notes[0].toStdString();

    // The note stays in the status line until the next Start.
    form->set_status_note(notes.join("; "));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->dsp_panel->l_status->text().contains("gone_away"); }, 2000));
    EXPECT_TRUE(form->dsp_panel->l_status->text().startsWith("Stopped"));
}

// An empty file and one with values the window could not have written both
// give the original start-up; each odd value is named in the notes.
TEST_F(WindowSettings, EmptyOrOddFilesGiveTheFirstRunStart) {
    // Taken from the untouched window, as the measure for both passes below.
    const Taps start_taps = state->active_taps.installed();
    const std::vector<std::vector<std::pair<const char*, QVariant>>> files = {
        {},
        {{"filter/button", "cw_wide"}, {"filter/pitch", "abc"}, {"filter/averaging", "0"},
         {"filter/ssb_low", 3000}, {"filter/ssb_high", 200}, {"notches/hz", QStringList{"x", "-5"}},
         {"window/position", QPoint(-20000, -20000)}},
    };
    for (const auto& values : files) {
        QSettings s(dir.filePath("odd.conf"), QSettings::IniFormat);
        // Both passes use the same file, so keys from an earlier pass, or an earlier object on
        // this path, must go first.
        s.clear();
        for (const auto& [key, value] : values) s.setValue(key, value);
        const QStringList notes = restore_window_settings(*form, s);
        if (values.empty()) {
            EXPECT_TRUE(notes.isEmpty()) << notes.join("; ").toStdString();
        } else {
            const QString all = notes.join("; ");
            for (const char* odd : {"preset 'cw_wide'", "pitch 'abc'", "averaging '0'", "notches 'x,-5'"}) {
                // Each note quotes the stored value as it was; the list of notches appears joined
                // with a comma.
                EXPECT_TRUE(all.contains(QString::fromLatin1(odd))) << odd << " in " << all.toStdString();
            }
        }
        EXPECT_EQ(state->filter_mode, mode_bypass);
        EXPECT_EQ(form->filter_in_use(), "bypass");
        EXPECT_EQ(state->cw_pitch, 600);
        EXPECT_EQ(state->avg_divisor, 8);
        EXPECT_EQ(form->pitch_box->currentText(), "600");
        // The stored pair is crossed, 3000 below and 200 above, so neither is taken and both bars
        // keep their first-run places.
        EXPECT_EQ(form->ssb_low_bar->value(), 300);
        EXPECT_EQ(form->ssb_high_bar->value(), 3000);
        EXPECT_EQ(state->active_taps.installed(), start_taps);
        EXPECT_TRUE(form->dsp_panel->notches().empty());
        EXPECT_EQ(selected(form->input_list), "");
        for (const QCheckBox* c : form->dsp_panel->findChildren<QCheckBox*>()) {
            // The comparison is itself the expected value: true for ck_min_phase, the one box
            // ticked on a first run, and false for the rest.
            EXPECT_EQ(c->isChecked(), c == form->dsp_panel->ck_min_phase) << c->objectName().toStdString();
        }
    }
}

// Saved a little after the last change, while the window is open; a value
// out of range or junk in the file comes back as its default with a note and
// is not carried forward; a file that cannot be written is said.
TEST_F(WindowSettings, KeptAsValuesChangeWithCorruptValuesAndFailuresSaid) {
    QSettings settings(dir.filePath("vortane.conf"), QSettings::IniFormat);
    new SettingsKeeper(*form, settings);  // the window's, as in the program
    form->dsp_panel->ck_nr2->click();
    QTest::mouseClick(form->cw400_button, Qt::LeftButton);  // CW 400
    // Read straight after the clicks, with no event loop in between to let a delayed save run. A
    // key not yet there reads as an empty string.
    EXPECT_EQ(file().value("GroupBoxDsp/ck_nr2").toString(), QString()) << "not before the changes settle";
    // Waits for the later of the two changes; the earlier one must then be in the file as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file().value("filter/button").toString() == "cw400"; }, 3000));
    EXPECT_EQ(file().value("GroupBoxDsp/ck_nr2").toString(), "on");

    {
        QSettings odd = file();
        // 2147483648 is one more than a signed 32-bit integer can hold, so it must be refused and
        // not wrap to a negative width. The -100 below reads as a number but lies outside the
        // slider's range.
        odd.setValue("filter/cw_width", "2147483648");
        odd.setValue("GroupBoxDsp/tb_nr2", "-100");
        odd.setValue("junk/\x01garbage", QString(4096, QLatin1Char('x')));
    }
    form.reset();
    receiver.reset();
    new_receiver();
    form = std::make_unique<TForm1>(*receiver);
    QSettings odd = file();
    const QStringList notes = restore_window_settings(*form, odd);
    const QString all = notes.join("; ");
    EXPECT_TRUE(all.contains("cw-width '2147483648' unreadable: default 500 used")) << all.toStdString();
    EXPECT_TRUE(all.contains("nr2-level '-100' unreadable: default 20 used")) << all.toStdString();
    EXPECT_EQ(form->cw_width_bar->value(), 500);
    EXPECT_EQ(form->dsp_panel->tb_nr2->value(), 20);
    // A sound value next to the corrupt ones is still restored: one bad entry does not discard the
    // others.
    EXPECT_TRUE(form->dsp_panel->ck_nr2->isChecked());
    {
        QSettings again = file();
        // An empty result means the save met no problem. This save must also drop the junk key,
        // which the loop below looks for.
        EXPECT_TRUE(save_window_settings(*form, again).isEmpty());
    }
    for (const QString& key : file().allKeys()) EXPECT_FALSE(key.startsWith("junk")) << key.toStdString();

    // A folder in the file's place: the save says so.
    const QString blocked = dir.filePath("blocked.conf");
    // A folder cannot be opened for writing as a file, so the save fails even for a user whom file
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(blocked));
    QSettings cannot(blocked, QSettings::IniFormat);
    auto* failing = new SettingsKeeper(*form, cannot);
    // Connected before the save, so that the problem it reports reaches the window's status line.
    QObject::connect(failing, &SettingsKeeper::problem_changed, form.get(), &TForm1::set_settings_problem);
    EXPECT_TRUE(failing->save_now().contains("cannot write")) << failing->problem().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->dsp_panel->l_status->text().contains("settings not saved"); },
                                2000));
}

// Profiles: saved from the window's state, recalled over later changes (the
// devices stay), renamed, deleted, and kept for the next run.
TEST_F(WindowSettings, ProfilesSaveRecallRenameDeleteAndKeep) {
    ProfilesPanel& profiles = *form->profiles_panel;
    QTest::mouseClick(form->cw200_button, Qt::LeftButton);  // CW 200
    type_pitch("650");
    form->dsp_panel->ck_apf->click();
    profiles.cb_profile->setEditText("40m CW");
    QTest::mouseClick(profiles.b_profile_save, Qt::LeftButton);
    EXPECT_EQ(profiles.names(), QStringList{"40m CW"});

    // Everything the profile holds is now changed: another filter, the APF box off by its second
    // click and NR2 on. Recalling must undo all three.
    QTest::mouseClick(form->ssb2400_button, Qt::LeftButton);  // SSB 2400
    form->dsp_panel->ck_apf->click();
    form->dsp_panel->ck_nr2->click();
    // A device picked after the profile was saved; the recall must leave it selected.
    form->output_list->setCurrentRow(0);
    const QString output = selected(form->output_list);
    profiles.cb_profile->setEditText("40m CW");
    QTest::mouseClick(profiles.b_profile_recall, Qt::LeftButton);
    EXPECT_EQ(form->filter_in_use(), "cw200");
    EXPECT_EQ(form->mode_label->text(), "CW");
    EXPECT_EQ(state->cw_pitch.load(), 650);
    // The recalled pitch of 650 less half of the 200 width gives 550.
    EXPECT_EQ(state->edge_low.load(), 550);
    EXPECT_TRUE(form->dsp_panel->ck_apf->isChecked());
    EXPECT_FALSE(form->dsp_panel->ck_nr2->isChecked());
    EXPECT_EQ(selected(form->output_list), output);

    // QSettings separates groups in a key with '/', so a name holding one could not stand as a
    // single part of a key.
    EXPECT_FALSE(profiles.save_as("a/b"));
    EXPECT_TRUE(profiles.note().contains("no '/'")) << profiles.note().toStdString();
    EXPECT_TRUE(profiles.rename("40m CW", "30m CW"));
    EXPECT_TRUE(profiles.save_as("20m SSB"));
    // The old name is gone after the renaming, so recalling it fails.
    EXPECT_FALSE(profiles.recall("40m CW"));

    // The next run's panel reads what this one kept.
    form.reset();
    receiver.reset();
    new_receiver();
    form = std::make_unique<TForm1>(*receiver);
    // The names come sorted, not in the order they were saved: "20m SSB" was added last and stands
    // first.
    EXPECT_EQ(form->profiles_panel->names(), (QStringList{"20m SSB", "30m CW"}));
    EXPECT_TRUE(form->profiles_panel->recall("30m CW"));
    EXPECT_EQ(form->filter_in_use(), "cw200");
    // Profiles outlive the window that saved them, so both are removed at the end; the test's
    // first check of the names expects a list with no others in it.
    EXPECT_TRUE(form->profiles_panel->remove("30m CW"));
    EXPECT_TRUE(form->profiles_panel->remove("20m SSB"));
}

}  // namespace
}  // namespace vortane::test
