// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cw_listen_row.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "receiver/receiver.h"

namespace vortane {

// Shows the receiver's CW tracking and decoding on the DSP panel and switches them. A toggled box
// sets the option in the receiver, and the observer brings changes made elsewhere back to the box,
// so both directions end in the same state. The text itself comes through poll(), which must be
// called regularly; the observer only clears what no longer applies. The panel's Low latency box
// has to exist before this constructor runs, because its row gives the y position, with 46 as the
// fallback.
CwListenRow::CwListenRow(QWidget* panel, Receiver& receiver) : QObject(panel), receiver_(receiver) {
    // On the panel's last row of boxes, after Low latency and Spectrum dB.
    const auto* last_row = panel->findChild<QWidget*>(QStringLiteral("ck_low_latency"));
    const int y = last_row != nullptr ? last_row->y() : 46;
    const OptionRow& track = option_row(Option::track);
    ck_track = make_widget<QCheckBox>(panel, track.widget, 252, y, 58, 22);
    ck_track->setText(QString::fromLatin1(track.caption));
    ck_track->setToolTip(QString::fromUtf8(track.help));
    apply_font(ck_track, FontTag::f3);
    l_zero_beat = make_widget<QLabel>(panel, "l_zero_beat", 310, y + 2, 56, 18);
    l_zero_beat->setToolTip(QStringLiteral("Where the tracked tone is against the pitch: retune the radio by this"));
    apply_font(l_zero_beat, FontTag::f3);
    const OptionRow& decode = option_row(Option::decode);
    ck_decode = make_widget<QCheckBox>(panel, decode.widget, 368, y, 71, 22);
    ck_decode->setText(QString::fromLatin1(decode.caption));
    ck_decode->setToolTip(QString::fromUtf8(decode.help));
    apply_font(ck_decode, FontTag::f3);
    l_decoded = make_widget<QLabel>(panel, "l_decoded", 441, y + 2, 199, 18);
    l_decoded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    apply_font(l_decoded, FontTag::f3);

    connect(ck_track, &QCheckBox::toggled, this, [this](bool on) { receiver_.set(Option::track, on ? 1 : 0); });
    connect(ck_decode, &QCheckBox::toggled, this, [this](bool on) { receiver_.set(Option::decode, on ? 1 : 0); });
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind != ReceiverChange::option) return;
        const Option id = static_cast<Option>(change.index);
        if (id == Option::track) {
            const bool on = receiver_.on(Option::track);
            if (ck_track->isChecked() != on) ck_track->setChecked(on);
            if (!on) l_zero_beat->clear();
        } else if (id == Option::filter && !receiver_.acts_now(Option::decode)) {
            text_.clear();  // the text heard in CW does not belong to the new mode
            l_decoded->clear();
        } else if (id == Option::decode) {
            const bool on = receiver_.on(Option::decode);
            if (ck_decode->isChecked() != on) ck_decode->setChecked(on);
            text_.clear();
            l_decoded->clear();
        }
    });
}

// The observer's lambda holds this object's pointer, so it must be withdrawn before the object
// goes.
CwListenRow::~CwListenRow() { receiver_.forget(observer_); }

void CwListenRow::clicked() { receiver_.clicked_for_track(); }

void CwListenRow::poll() {
    // Asked for on every poll, whichever switches are on; the switches below decide only what is
    // shown.
    const Receiver::CwNews news = receiver_.poll_cw();
    if (receiver_.on(Option::track)) {
        l_zero_beat->setText(news.tone_shown ? QString::asprintf("%+.0f Hz", news.offset_hz) : QString());
    }
    if (receiver_.on(Option::decode)) {
        const QString fresh = QString::fromLatin1(news.decoded.data(), static_cast<qsizetype>(news.decoded.size()));
        // Sent before the line is shortened, so listeners get all the new characters, even those
        // the label has no room for.
        if (!fresh.isEmpty()) emit decoded(fresh, news.wpm);
        text_.append(fresh);
        // Drops the oldest characters: 24 kept plus 5 fresh make 29, so 3 go from the front. The
        // speed is added afterwards and does not count towards the 26.
        if (text_.size() > kShownCharacters) text_.remove(0, text_.size() - kShownCharacters);
        const QString line = text_ + QString::asprintf("  %.0f WPM", news.wpm);
        if (l_decoded->text() != line) l_decoded->setText(line);
    }
}

}  // namespace vortane
