// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard shortcuts press their control from anywhere in the window (also
// with the focus in the pitch box), every tooltip names its key, no key is
// used twice, and About names the version.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <set>

#include "app/dsp_panel.h"
#include "app/filter_buttons.h"
#include "app/shortcuts.h"
#include "tests/app/window_fixture.h"

namespace vortane::test {
namespace {

using Shortcuts = WindowTest;

TEST_F(Shortcuts, FilterKeysPressTheirButtonsAlsoFromThePitchBox) {
    show_active();
    form->pitch_box->setFocus();
    for (const FilterButton& row : kFilterButtons) {
        SCOPED_TRACE(row.object_name);
        QTest::keySequence(form.get(), QKeySequence(QString::fromLatin1(row.shortcut)));
        EXPECT_EQ(form->filter_in_use(), row.name);
        EXPECT_TRUE((form.get()->*row.member)->toolTip().contains(
            QKeySequence(QString::fromLatin1(row.shortcut)).toString(QKeySequence::NativeText)));
    }
    EXPECT_EQ(form->pitch_box->currentText(), "600");  // nothing typed into the box
}

TEST_F(Shortcuts, SwitchKeysToggleTheirCheckBoxes) {
    show_active();
    int bound = 0;
    for (const Shortcut& s : window_shortcuts()) {
        auto* box = form->findChild<QCheckBox*>(QString::fromLatin1(s.control.data(), s.control.size()));
        if (box == nullptr) continue;  // a switch this window does not have
        SCOPED_TRACE(box->objectName().toStdString());
        ++bound;
        const QKeySequence keys(QString::fromLatin1(s.keys));
        EXPECT_TRUE(box->toolTip().contains(keys.toString(QKeySequence::NativeText))) << box->toolTip().toStdString();
        const bool at_start = box->isChecked();  // Min phase is on from the start
        QTest::keySequence(form.get(), keys);
        EXPECT_NE(box->isChecked(), at_start);
        QTest::keySequence(form.get(), keys);
        EXPECT_EQ(box->isChecked(), at_start);
    }
    // Every check box of the DSP panel has a key.
    EXPECT_EQ(bound, form->dsp_panel->findChildren<QCheckBox*>().size());
}

TEST_F(Shortcuts, NoKeyIsUsedTwice) {
    std::set<QKeySequence> seen;
    for (const QShortcut* s : form->findChildren<QShortcut*>()) {
        EXPECT_TRUE(seen.insert(s->key()).second) << s->key().toString().toStdString();
    }
    EXPECT_GE(seen.size(), kFilterButtons.size() + 2);  // the filters, Start and Stop at least
}

TEST_F(Shortcuts, AboutNamesTheVersion) {
    show_active();
    const size_t before = messages.size();  // the start-up's message about missing devices
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_TRUE(messages.back().text.contains("Vortane " VORTANE_VERSION)) << messages.back().text.toStdString();
}

}  // namespace
}  // namespace vortane::test
