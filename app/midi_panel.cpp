// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/midi_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/filter_buttons.h"
#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "app/window_settings.h"
#include "receiver/midi_control.h"
#include "receiver/receiver.h"

namespace vortane {

namespace {
// Lets the user pick a MIDI port and tie knobs and buttons to the window's controls. User choices
// go to the receiver's option or to midi_; what is shown comes back through show_state, which
// reads both and also runs or stops the poll timer. While Learn is checked, an event filter on the
// whole application turns a mouse press on a control into a binding for the knob last heard.
constexpr int kOffRow = 0;
// Both row numbers must match the order in which list_ports adds its first two items.
constexpr int kOwnRow = 1;
}  // namespace

// Puts the mappings beside the settings file: settings in /a/b/x.conf give /a/b/midi.conf.
QString midi_file_path() { return QFileInfo(settings_file_path()).absolutePath() + QStringLiteral("/midi.conf"); }

MidiPanel::MidiPanel(QWidget* parent, Receiver& receiver, const QString& file)
    : QGroupBox(parent), receiver_(receiver), midi_(std::make_unique<MidiControl>(receiver)) {
    setObjectName(QStringLiteral("GroupBoxMidi"));
    setTitle(QStringLiteral(" MIDI "));
    apply_font(this, FontTag::f3);
    cb_midi_port = make_widget<QComboBox>(this, "cb_midi_port", 12, 20, 180, 24);
    cb_midi_port->setToolTip(QString::fromUtf8(option_row(Option::midi_port).help));
    b_midi_ports = make_widget<QPushButton>(this, "b_midi_ports", 196, 18, 28, 28);
    b_midi_ports->setText(QStringLiteral("\u21bb"));
    b_midi_ports->setToolTip(QStringLiteral("Lists the MIDI ports again, and tries the one chosen if it is not open"));
    cb_midi_knob = make_widget<QComboBox>(this, "cb_midi_knob", 230, 20, 124, 24);
    // The row number is later cast to KnobEncoding, so the names must come in the order of that
    // enum.
    for (const char* name : knob_encoding_names()) cb_midi_knob->addItem(QString::fromLatin1(name));
    cb_midi_knob->setToolTip(
        QStringLiteral("What the next knob learned sends: its position, or steps of an endless encoder"));
    ck_midi_learn = make_widget<QCheckBox>(this, "ck_midi_learn", 362, 22, 64, 20);
    ck_midi_learn->setText(QStringLiteral("Learn"));
    ck_midi_learn->setToolTip(QStringLiteral("Move a knob or press a button, then click the control it should drive"));
    b_midi_clear = make_widget<QPushButton>(this, "b_midi_clear", 428, 18, 56, 28);
    b_midi_clear->setText(QStringLiteral("Clear"));
    b_midi_clear->setToolTip(QStringLiteral("Forgets every MIDI mapping"));
    b_midi_clear->setAutoDefault(false);
    b_midi_ports->setAutoDefault(false);
    l_midi = make_widget<QLabel>(this, "l_midi", 490, 20, 152, 24);
    for (QWidget* w : {static_cast<QWidget*>(cb_midi_port), static_cast<QWidget*>(b_midi_ports),
                       static_cast<QWidget*>(cb_midi_knob), static_cast<QWidget*>(ck_midi_learn),
                       static_cast<QWidget*>(b_midi_clear), static_cast<QWidget*>(l_midi)}) {
        apply_font(w, FontTag::f2);
    }

    poll_timer_ = new QTimer(this);
    poll_timer_->setInterval(kPollMs);
    connect(poll_timer_, &QTimer::timeout, this, [this] { midi_->poll(); });
    midi_->on_change([this] {
        note_.clear();
        show_state();
    });
    // Called after on_change is set, so that any change reported from here on reaches the panel.
    midi_->keep_in(file.toStdString());
    list_ports();

    // activated comes only from a user's choice, so the setCurrentIndex in show_state never writes
    // the option back.
    connect(cb_midi_port, &QComboBox::activated, this, [this](int row) {
        receiver_.set_text(Option::midi_port, cb_midi_port->itemData(row).toString().toStdString());
    });
    connect(b_midi_ports, &QPushButton::clicked, this, [this] {
        // An open port is left alone, so listing again does not interrupt a working controller.
        if (!midi_->input().is_open()) midi_->reopen();
        list_ports();
    });
    // Also fires when show_state changes the check, so the filter goes away when learning ends
    // inside midi_; setting an unchanged check emits nothing, which ends the loop.
    connect(ck_midi_learn, &QCheckBox::toggled, this, [this](bool on) {
        midi_->set_learning(on);
        if (on) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    });
    connect(b_midi_clear, &QPushButton::clicked, this, [this] { midi_->clear(); });
}

MidiPanel::~MidiPanel() { qApp->removeEventFilter(this); }

void MidiPanel::list_ports() {
    // The box is empty only on the first call, from the constructor. Later calls ask for the
    // sources even when the option is Off.
    const std::vector<std::string> sources = receiver_.text(Option::midi_port).empty() && cb_midi_port->count() == 0
                                                 ? std::vector<std::string>{}  // no client made until MIDI is wanted
                                                 : midi_->sources();
    // Makes show_state return at once while the list is half built; the call at the end then
    // selects the row.
    showing_ = true;
    cb_midi_port->clear();
    cb_midi_port->addItem(QStringLiteral("Off"), QString());
    cb_midi_port->addItem(QStringLiteral("Own port (connect by hand)"), QString::fromLatin1(MidiInput::kOwnPort));
    for (const std::string& s : sources) cb_midi_port->addItem(QString::fromStdString(s), QString::fromStdString(s));
    showing_ = false;
    show_state();
}

void MidiPanel::show_state() {
    if (showing_) return;
    const QString port = QString::fromStdString(receiver_.text(Option::midi_port));
    // findData gives -1 for a name not listed. The row is then sought under the name of the source
    // actually open, which may differ from the kept one.
    int row = port.isEmpty() ? kOffRow : cb_midi_port->findData(port);
    if (row < 0 && port == QLatin1String(MidiInput::kOwnPort)) row = kOwnRow;
    if (row < 0 && !midi_->input().source().empty()) row = cb_midi_port->findData(QString::fromStdString(midi_->input().source()));
    if (row < 0) {
        // A kept name not listed (the controller unplugged): shown as it is.
        cb_midi_port->addItem(port, port);
        row = cb_midi_port->count() - 1;
    }
    cb_midi_port->setCurrentIndex(row);
    // Polling runs only while the input is open. The isActive test matters because start on a
    // running timer begins its interval anew, so frequent changes could hold back the poll.
    if (!midi_->input().is_open()) {
        poll_timer_->stop();
    } else if (!poll_timer_->isActive()) {
        poll_timer_->start();
    }
    ck_midi_learn->setChecked(midi_->learning());
    l_midi->setText(line());
    l_midi->setToolTip(QString::fromStdString(midi_->status()));
}

QString MidiPanel::line() const {
    // A note hides the learning prompt and the status until the next reported change clears it.
    if (!note_.isEmpty()) return note_;
    if (midi_->learning()) {
        if (const auto heard = midi_->heard()) {
            return QString::fromStdString(source_text(*heard)) + QStringLiteral(": click a control");
        }
        return QStringLiteral("move a knob or press a button");
    }
    const size_t n = midi_->map().bindings().size();
    QString status = QString::fromStdString(midi_->status());
    // With the port open the count replaces the status text: 0 gives "0 mappings", 1 gives "1
    // mapping". Only the latest note is appended.
    if (midi_->input().is_open()) status = n == 1 ? QStringLiteral("1 mapping") : QStringLiteral("%1 mappings").arg(n);
    if (!midi_->notes().empty()) status += QStringLiteral(" \u00b7 ") + QString::fromStdString(midi_->notes().back());
    return status;
}

// Climbs from the widget pressed, which may be an inner part of a control, to the first ancestor
// whose object name is known, stopping at the window. Text options are skipped, as a knob cannot
// set them. A filter button named cw400 gives "preset:cw400"; no match gives an empty string.
QString MidiPanel::target_of(const QWidget* w) {
    for (; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name.isEmpty()) continue;
        for (const OptionRow& r : option_rows()) {
            if (r.kind != OptionKind::text && name == QLatin1String(r.widget)) return QString::fromLatin1(r.name);
        }
        for (const FilterButton& b : kFilterButtons) {
            if (name == QLatin1String(b.object_name)) {
                return QStringLiteral("preset:") + QString::fromLatin1(b.name.data(), static_cast<int>(b.name.size()));
            }
        }
    }
    return {};
}

bool MidiPanel::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees every event of the application, so this cheap test comes first.
    if (event->type() != QEvent::MouseButtonPress || !midi_->learning()) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Presses in other windows, drop-down lists among them, pass through and work as usual.
    if (w == nullptr || w->window() != window()) return false;
    const QString target = target_of(w);
    if (target.isEmpty()) return false;
    const auto heard = midi_->heard();
    if (!heard) {
        note_ = QStringLiteral("move a knob first");
    } else if (midi_->bind(target.toStdString(), static_cast<KnobEncoding>(cb_midi_knob->currentIndex()))) {
        note_ = QString::fromStdString(source_text(*heard)) + QStringLiteral(" \u2192 ") + target;
    }
    l_midi->setText(line());
    return true;  // the click binds; it does not also work the control
}

// Left to right as placed; the label takes no keyboard focus and is left out.
QList<QWidget*> MidiPanel::tab_order() const {
    return {cb_midi_port, b_midi_ports, cb_midi_knob, ck_midi_learn, b_midi_clear};
}

}  // namespace vortane
