// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cw_listen_row.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "control/filter_mode_control.h"
#include "control/tone_follow.h"
#include "receiver/engine.h"

namespace vortane {

namespace {

constexpr int kRefinePolls = 100;  // timer ticks a click waits for the tracker (2 s at 20 ms)

bool cw_mode(const ProcessingState& state) {
    const int32_t mode = state.filter_mode.load();
    return mode == mode_cw || mode == mode_cw_man;
}

}  // namespace

CwListenRow::CwListenRow(QWidget* panel, Engine& engine, FilterModeControl& control, FilterControlView& view)
    : QObject(panel), engine_(engine), control_(control), view_(view) {
    // On the panel's last row of boxes, after Low latency and Spectrum dB.
    const auto* last_row = panel->findChild<QWidget*>(QStringLiteral("ck_low_latency"));
    const int y = last_row != nullptr ? last_row->y() : 46;
    ck_track = make_widget<QCheckBox>(panel, "ck_track", 252, y, 58, 22);
    ck_track->setText(QStringLiteral("Track"));
    ck_track->setToolTip(QStringLiteral("The CW pitch follows the steady tone nearest to it (within 150 Hz)"));
    apply_font(ck_track, FontTag::f3);
    l_zero_beat = make_widget<QLabel>(panel, "l_zero_beat", 310, y + 2, 56, 18);
    l_zero_beat->setToolTip(QStringLiteral("Where the tracked tone is against the pitch: retune the radio by this"));
    apply_font(l_zero_beat, FontTag::f3);
    ck_decode = make_widget<QCheckBox>(panel, "ck_decode", 368, y, 66, 22);
    ck_decode->setText(QStringLiteral("Decode"));
    ck_decode->setToolTip(QStringLiteral("Decodes the Morse code in the CW modes"));
    apply_font(ck_decode, FontTag::f3);
    l_decoded = make_widget<QLabel>(panel, "l_decoded", 440, y + 2, 200, 18);
    l_decoded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    apply_font(l_decoded, FontTag::f3);

    CwTaps& taps = engine_.path.cw;
    connect(ck_track, &QCheckBox::toggled, this, [this, &taps](bool on) {
        taps.track = on;
        refining_ = false;
        if (!on) l_zero_beat->clear();
    });
    connect(ck_decode, &QCheckBox::toggled, this, [this, &taps](bool on) {
        taps.decode = on;
        text_.clear();
        l_decoded->clear();
    });
}

void CwListenRow::clicked() {
    if (!cw_mode(engine_.state) || !ck_track->isChecked()) return;
    clicked_pitch_ = engine_.state.cw_pitch.load();
    refine_polls_ = 0;
    refining_ = true;
}

void CwListenRow::poll() {
    CwTaps& taps = engine_.path.cw;
    const ProcessingState& state = engine_.state;
    const ToneEstimate tone = taps.tracker.estimate();
    // After a click, a lock still held from before it would pull the pitch
    // back: follow only once the tracker has searched around the new pitch.
    if (refining_ && (tone.search_pitch == clicked_pitch_ || ++refine_polls_ >= kRefinePolls)) refining_ = false;

    if (ck_track->isChecked()) {
        if (tone.trusted && !refining_) follow_tone(control_, view_, state, tone.hz);
        const bool shown = tone.trusted && cw_mode(state);
        const double offset = tone.hz - state.cw_pitch.load();
        l_zero_beat->setText(shown ? QString::asprintf("%+.0f Hz", offset) : QString());
    }

    if (ck_decode->isChecked()) {
        char c = 0;
        bool changed = false;
        while (taps.decoder.take(c)) {
            text_.append(QChar::fromLatin1(c));
            changed = true;
        }
        if (text_.size() > kShownCharacters) text_.remove(0, text_.size() - kShownCharacters);
        const QString line = text_ + QString::asprintf("  %.0f WPM", taps.decoder.wpm());
        if (changed || l_decoded->text() != line) l_decoded->setText(line);
    }
}

}  // namespace vortane
