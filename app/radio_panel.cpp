// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/radio_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "receiver/receiver.h"

namespace vortane {

namespace {

// Shows the radio rows of the receiver's option table as widgets and keeps the two sides equal. A
// user's change goes from a widget's signal to the receiver's set or set_text; the model's changes
// come back through the observer registered in the constructor, which refreshes one row with
// show_option or the dial and note with show_radio. On the way back signals are blocked where they
// would set the row again. A timer drives the receiver's poll_radio for as long as the panel
// lives.
template <typename W>
W* make_row_widget(QWidget* parent, Option id, int left, int top, int width, int height) {
    const OptionRow& row = option_row(id);
    auto* w = make_widget<W>(parent, row.widget, left, top, width, height);
    w->setToolTip(QString::fromUtf8(row.help));
    apply_font(w, FontTag::f3);
    return w;
}

QSpinBox* make_number(QWidget* parent, Option id, int left, int width) {
    const OptionRow& row = option_row(id);
    auto* s = make_row_widget<QSpinBox>(parent, id, left, 20, width, 24);
    // The range has to be set before the value: a new QSpinBox runs from 0 to 99 and would cut a
    // larger fallback down to 99.
    s->setRange(row.min, row.max);
    s->setValue(row.fallback);
    s->setKeyboardTracking(false);  // one change when typing ends, not one per digit
    return s;
}

}  // namespace

QString dial_text(long long hz) {
    const long long khz = hz / 1000;
    // For 7030000 Hz, khz is 7030, split into 7 and 30; padding to three digits makes "7 030", and
    // the rest gives "7 030.000 kHz". For 475500 Hz, khz is below 1000, so there is no group to
    // split and the text is "475.500 kHz".
    const QString whole = khz >= 1000 ? QStringLiteral("%1 %2").arg(khz / 1000).arg(khz % 1000, 3, 10, QLatin1Char('0'))
                                       : QString::number(khz);
    return QStringLiteral("%1.%2 kHz").arg(whole).arg(hz % 1000, 3, 10, QLatin1Char('0'));
}

RadioPanel::RadioPanel(QWidget* parent, Receiver& receiver) : QGroupBox(parent), receiver_(receiver) {
    setObjectName(QStringLiteral("GroupBoxRadio"));
    setTitle(QStringLiteral(" Radio "));
    apply_font(this, FontTag::f3);

    cb_radio = make_row_widget<QComboBox>(this, Option::radio, 12, 20, 90, 24);
    // The order of the items matters: the index goes to the model unchanged as the option's value,
    // and show_option takes 2 to mean rigctld.
    cb_radio->addItems({QStringLiteral("Off"), QStringLiteral("Rig"), QStringLiteral("rigctld")});
    sb_rig_model = make_number(this, Option::rig_model, 110, 80);
    sb_rig_model->setPrefix(QStringLiteral("Model "));
    le_rig_port = make_row_widget<QLineEdit>(this, Option::rig_port, 196, 20, 150, 24);
    le_rig_port->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    sb_rig_speed = make_number(this, Option::rig_speed, 352, 110);
    sb_rig_speed->setSuffix(QStringLiteral(" Bd"));
    // Qt shows this text in place of number and suffix while the box is at the minimum of its
    // range.
    sb_rig_speed->setSpecialValueText(QStringLiteral("model's Bd"));
    // Lies over the three serial fields: it starts at 110 and ends at 462, just where the speed
    // box ends (352 + 110). show_option keeps only one of the two groups visible.
    le_rigctld = make_row_widget<QLineEdit>(this, Option::rigctld, 110, 20, 352, 24);
    le_rigctld->setPlaceholderText(QStringLiteral("localhost:4532"));
    ck_follow_radio = make_row_widget<QCheckBox>(this, Option::follow_radio, 468, 20, 68, 24);
    ck_follow_radio->setText(QString::fromLatin1(option_row(Option::follow_radio).caption));
    b_zero_beat = make_widget<QPushButton>(this, "b_zero_beat", 540, 18, 96, 28);
    b_zero_beat->setText(QStringLiteral("Zero-beat"));
    b_zero_beat->setToolTip(QStringLiteral(
        "Retunes the radio so that the tracked tone lands on the CW pitch (without a radio: moves the pitch "
        "onto the tone). Shift+click on the spectrum retunes the radio to the clicked tone"));
    b_zero_beat->setAutoDefault(false);
    apply_font(b_zero_beat, FontTag::f2);
    l_radio_dial = make_widget<QLabel>(this, "l_radio_dial", 12, 50, 200, 18);
    apply_font(l_radio_dial, FontTag::f3);
    cb_track_moves = make_row_widget<QComboBox>(this, Option::track_moves, 436, 48, 200, 24);
    // The items follow the row's choices in order, so an item's index is the value the model
    // stores.
    for (const char* choice : option_row(Option::track_moves).choices) {
        cb_track_moves->addItem(QStringLiteral("Track moves: ") + QString::fromLatin1(choice));
    }
    l_radio_note = make_widget<QLabel>(this, "l_radio_note", 12, 76, 624, 18);
    apply_font(l_radio_note, FontTag::f3);

    // The widgets take the model's values before any of their signals are connected, so this first
    // filling sets nothing in the receiver.
    for (const OptionRow& row : option_rows()) {
        if (radio_row(row.id)) show_option(static_cast<int>(row.id));
    }
    show_radio();

    connect(cb_radio, &QComboBox::currentIndexChanged, this, [this](int i) { receiver_.set(Option::radio, i); });
    connect(sb_rig_model, &QSpinBox::valueChanged, this, [this](int v) { receiver_.set(Option::rig_model, v); });
    connect(sb_rig_speed, &QSpinBox::valueChanged, this, [this](int v) { receiver_.set(Option::rig_speed, v); });
    // The text reaches the model when Enter is pressed or the field is left, not at each letter,
    // so a half-typed port is not passed on.
    connect(le_rig_port, &QLineEdit::editingFinished, this,
            [this] { receiver_.set_text(Option::rig_port, le_rig_port->text().trimmed().toStdString()); });
    connect(le_rigctld, &QLineEdit::editingFinished, this,
            [this] { receiver_.set_text(Option::rigctld, le_rigctld->text().trimmed().toStdString()); });
    connect(ck_follow_radio, &QCheckBox::toggled, this,
            [this](bool on) { receiver_.set(Option::follow_radio, on ? 1 : 0); });
    connect(cb_track_moves, &QComboBox::currentIndexChanged, this,
            [this](int i) { receiver_.set(Option::track_moves, i); });
    connect(b_zero_beat, &QPushButton::clicked, this, [this] { receiver_.zero_beat(); });
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        // The index is read as an option only for changes of that kind, and rows that belong to
        // other boxes are passed over.
        if (change.kind == ReceiverChange::option && radio_row(static_cast<Option>(change.index))) {
            show_option(change.index);
        } else if (change.kind == ReceiverChange::radio) {
            show_radio();
        } else if (change.kind == ReceiverChange::zero_beat) {
            l_radio_note->setText(QString::fromStdString(receiver_.zero_beat_note()));
        }
    });
    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, [this] { receiver_.poll_radio(); });
    poll_->start(kPollMs);
}

// The observer's lambda holds a pointer to this panel, so it has to be withdrawn before the panel
// goes. The receiver must therefore outlive the panel.
RadioPanel::~RadioPanel() { receiver_.forget(observer_); }

QList<QWidget*> RadioPanel::tab_order() const {
    // Both the serial fields and the rigctld address are listed; Qt's tab key passes over hidden
    // widgets, so one order serves either link.
    return {cb_radio, sb_rig_model, le_rig_port, sb_rig_speed, le_rigctld, ck_follow_radio, b_zero_beat, cb_track_moves};
}

void RadioPanel::show_option(int option) {
    const auto id = static_cast<Option>(option);
    switch (id) {
        case Option::radio: {
            const int link = receiver_.value(Option::radio);
            if (cb_radio->currentIndex() != link) {
                const QSignalBlocker quiet(cb_radio);
                cb_radio->setCurrentIndex(link);
            }
            // The rigctld address in place of the serial port's fields.
            const bool net = link == 2;
            for (QWidget* w : {static_cast<QWidget*>(sb_rig_model), static_cast<QWidget*>(le_rig_port),
                               static_cast<QWidget*>(sb_rig_speed)}) {
                w->setVisible(!net);
            }
            le_rigctld->setVisible(net);
            break;
        }
        case Option::rig_model:
        case Option::rig_speed: {
            QSpinBox* box = id == Option::rig_model ? sb_rig_model : sb_rig_speed;
            // A spin box pulls a value outside its range to the nearest limit. With signals
            // blocked, that changed number is shown but not written back to the model.
            const QSignalBlocker quiet(box);
            box->setValue(receiver_.value(id));
            break;
        }
        case Option::rig_port:
        case Option::rigctld: {
            QLineEdit* edit = id == Option::rig_port ? le_rig_port : le_rigctld;
            const QString text = QString::fromStdString(receiver_.text(id));
            // setText does not send editingFinished, so no blocker is needed. It does move the
            // cursor to the end, which the comparison avoids when the text already matches.
            if (edit->text() != text) edit->setText(text);
            break;
        }
        case Option::track_moves: {
            const QSignalBlocker quiet(cb_track_moves);
            cb_track_moves->setCurrentIndex(receiver_.value(Option::track_moves));
            break;
        }
        case Option::follow_radio: {
            const bool follow = receiver_.on(Option::follow_radio);
            if (ck_follow_radio->isChecked() != follow) {
                const QSignalBlocker quiet(ck_follow_radio);
                ck_follow_radio->setChecked(follow);
            }
            break;
        }
        default: break;
    }
}

void RadioPanel::show_radio() {
    const RadioStatus& radio = receiver_.radio();
    if (radio.state == RadioState::connected) {
        l_radio_dial->setText(dial_text(radio.dial_hz) + QStringLiteral("  ") + QString::fromLatin1(radio_mode_name(radio.mode)));
    } else if (radio.state == RadioState::off) {
        l_radio_dial->clear();
    }
    // A dial read before the radio went quiet stays, greyed: it may be stale.
    l_radio_dial->setEnabled(radio.state == RadioState::connected);
    // The link's trouble, while it lasts; what Zero-beat did stays until then.
    if (!radio.message.empty()) {
        l_radio_note->setText(QString::fromStdString(radio.message));
    } else if (l_radio_note->text().startsWith(QStringLiteral("Radio:"))) {
        l_radio_note->clear();
    }
}

}  // namespace vortane
