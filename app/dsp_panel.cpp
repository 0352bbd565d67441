// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dsp_panel.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/make_widget.h"
#include "app/window_fonts.h"

namespace vortane {
namespace {

constexpr int kLeft = 12;
constexpr int kRight = 637;  // controls end before this
constexpr int kLineHeight = 38;  // a row of boxes and sliders, with the sliders' readouts under them
constexpr int kPlainLineHeight = 26;  // the last row: boxes only
constexpr int kGap = 4;
constexpr int kSliderWidth = 56;

// Places controls left to right, starting a new line where one would not fit.
class Flow {
public:
    // The place of a control `width` wide.
    QPoint next(int width) {
        if (x_ + width > kRight) {
            x_ = kLeft;
            y_ += kLineHeight;
        }
        const QPoint at(x_, y_);
        x_ += width + kGap;
        return at;
    }
    // Starts a new line unless `width` still fits on this one (keeps a check
    // box with its sliders).
    void keep_together(int width) {
        if (x_ + width > kRight) new_line();
    }
    void new_line() {
        x_ = kLeft;
        y_ += kLineHeight;
    }
    int y() const { return y_; }

private:
    int x_ = kLeft;
    int y_ = 20;
};

// A check box wide enough for its indicator and its caption in the panel's
// font (bold captions such as "AGC" need more than 7 pixels a letter).
int caption_width(const char* caption) {
    const int estimate = 24 + 7 * static_cast<int>(std::char_traits<char>::length(caption));
    const QFontMetrics metrics(window_font(FontTag::f3));
    const int measured = 26 + metrics.horizontalAdvance(QString::fromLatin1(caption));
    return std::max(estimate, measured);
}

QCheckBox* make_check(QWidget* parent, Flow& flow, const char* name, const char* caption, const char* tip) {
    const int width = caption_width(caption);
    const QPoint at = flow.next(width);
    auto* c = make_widget<QCheckBox>(parent, name, at.x(), at.y(), width, 22);
    c->setText(QString::fromLatin1(caption));
    c->setToolTip(QString::fromUtf8(tip));
    apply_font(c, FontTag::f3);
    return c;
}

QSlider* make_slider(QWidget* parent, Flow& flow, const OptionRow& row) {
    const QPoint at = flow.next(kSliderWidth);
    auto* s = make_widget<QSlider>(parent, row.widget, at.x(), at.y(), kSliderWidth, 22);
    s->setOrientation(Qt::Horizontal);
    s->setRange(row.min, row.max);
    s->setValue(row.fallback);
    s->setSingleStep(1);
    s->setPageStep(std::max(1, (row.max - row.min) / 10));
    std::string tip = std::string(row.help) + ", " + std::to_string(row.min) + ".." + std::to_string(row.max);
    if (*row.unit != '\0') tip += std::string(" ") + row.unit;
    s->setToolTip(QString::fromStdString(tip));
    return s;
}

// The stage rows of the table, from the blanker to the stereo output.
bool stage_row(const OptionRow& r) {
    return r.stage != StageId::count || (r.kind == OptionKind::number && r.id == Option::volume);
}

}  // namespace

DspPanel::DspPanel(QWidget* parent, Receiver& receiver) : QGroupBox(parent), receiver_(receiver) {
    setObjectName(QStringLiteral("GroupBoxDsp"));
    setTitle(QStringLiteral(" DSP "));
    apply_font(this, FontTag::f3);

    Flow flow;
    auto add_check = [&](const OptionRow& row) {
        QCheckBox* box = make_check(this, flow, row.widget, row.caption, row.help);
        checks_[static_cast<size_t>(row.id)] = box;
        tab_order_.append(box);
        const Option id = row.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { receiver_.set(id, on ? 1 : 0); });
        return box;
    };
    auto add_slider = [&](const OptionRow& row) {
        QSlider* s = make_slider(this, flow, row);
        sliders_[static_cast<size_t>(row.id)] = s;
        tab_order_.append(s);
        const Option id = row.id;
        connect(s, &QSlider::valueChanged, this, [this, id](int v) { receiver_.set(id, v); });
    };
    for (const OptionRow& row : option_rows()) {
        if (!stage_row(row)) continue;
        if (row.kind == OptionKind::toggle) {
            if (row.stage == StageId::notch) {
                // The band-pass sits between the blanker and the notches:
                // its two shapes here.
                ck_sharp = add_check(option_row(Option::sharp));
                ck_min_phase = add_check(option_row(Option::min_phase));
            }
            // A check box stays on one line with its sliders.
            int width = caption_width(row.caption);
            for (const OptionRow& v : option_rows()) {
                width += v.kind == OptionKind::number && v.stage == row.stage ? kSliderWidth + kGap : 0;
            }
            flow.keep_together(width);
            add_check(row);
        } else if (row.stage == StageId::count) {
            // A value of its own (the volume): a label, then its slider.
            const int width = caption_width(row.caption) - 20;
            const QPoint at = flow.next(width);
            const std::string name = std::string("l_") + (row.widget + 3);
            auto* label = make_widget<QLabel>(this, name.c_str(), at.x(), at.y(), width, 22);
            label->setText(QString::fromLatin1(row.caption));
            apply_font(label, FontTag::f3);
            add_slider(row);
        } else {
            add_slider(row);
        }
    }

    flow.new_line();
    const OptionRow& latency = option_row(Option::low_latency);
    const QPoint latency_at = flow.next(110);
    ck_low_latency = make_widget<QCheckBox>(this, latency.widget, latency_at.x(), latency_at.y(), 110, 22);
    ck_low_latency->setText(QString::fromLatin1(latency.caption));
    ck_low_latency->setToolTip(QString::fromUtf8(latency.help));
    apply_font(ck_low_latency, FontTag::f3);
    const OptionRow& db = option_row(Option::spectrum_db);
    const QPoint db_at = flow.next(120);
    ck_db = make_widget<QCheckBox>(this, db.widget, db_at.x(), db_at.y(), 120, 22);
    ck_db->setText(QString::fromLatin1(db.caption));
    ck_db->setToolTip(QString::fromUtf8(db.help));
    apply_font(ck_db, FontTag::f3);
    tab_order_.append(ck_low_latency);
    tab_order_.append(ck_db);
    for (QCheckBox* box : {ck_low_latency, ck_db}) {
        const Option id = box == ck_db ? Option::spectrum_db : Option::low_latency;
        checks_[static_cast<size_t>(id)] = box;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { receiver_.set(id, on ? 1 : 0); });
    }
    l_status = make_widget<QLabel>(this, "l_status", 14, flow.y() + kPlainLineHeight, 520, 16);
    l_status->setText(QStringLiteral("Stopped"));
    apply_font(l_status, FontTag::f3);
    // The band view's switch, at the status line's end.
    const OptionRow& band = option_row(Option::band_view);
    ck_band_view = make_widget<QCheckBox>(this, band.widget, 538, l_status->y() - 3, 98, 22);
    ck_band_view->setText(QString::fromLatin1(band.caption));
    ck_band_view->setToolTip(QString::fromUtf8(band.help));
    apply_font(ck_band_view, FontTag::f3);
    checks_[static_cast<size_t>(Option::band_view)] = ck_band_view;
    connect(ck_band_view, &QCheckBox::toggled, this, [this](bool on) { receiver_.set(Option::band_view, on ? 1 : 0); });

    ck_notch = check(Option::notch);
    ck_auto_notch = check(Option::auto_notch);
    ck_nr2 = check(Option::nr2);
    tb_nr2 = slider(Option::nr2_level);
    ck_apf = check(Option::apf);
    tb_apf_gain = slider(Option::apf_gain);
    tb_apf_width = slider(Option::apf_width);

    for (const OptionRow& row : option_rows()) show_value(row.id);
    show_modes();
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind != ReceiverChange::option) return;
        show_value(static_cast<Option>(change.index));
        if (change.index == static_cast<int32_t>(Option::filter)) show_modes();
    });
}

DspPanel::~DspPanel() { receiver_.forget(observer_); }

// A value the model reports, on its control: the control's own signal then
// hands the same value back, which the model takes as no change.
void DspPanel::show_value(Option id) {
    const int32_t v = receiver_.value(id);
    if (QCheckBox* box = check(id); box != nullptr && box->isChecked() != (v != 0)) box->setChecked(v != 0);
    if (QSlider* s = slider(id); s != nullptr && s->value() != v) s->setValue(v);
    if (id == Option::spectrum_db) emit spectrum_db_changed(v != 0);
}

// Controls of rows that do nothing in the filter mode in use (APF, Track,
// Decode in SSB) are shown greyed; they stay settable, so a choice can be
// made before changing the mode.
void DspPanel::show_modes() {
    for (const OptionRow& row : option_rows()) {
        if (row.modes == in_all || *row.widget == '\0') continue;
        auto* w = findChild<QWidget*>(QString::fromLatin1(row.widget));
        if (w == nullptr) continue;
        const bool acts = receiver_.acts_now(row.id);
        QPalette p = palette();
        if (!acts) {
            // The window's palette gives disabled text the same colour: a grey of its own.
            for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
                p.setColor(QPalette::Active, role, kIdleText);
                p.setColor(QPalette::Inactive, role, kIdleText);
            }
        }
        w->setPalette(p);
        w->setProperty("idle", !acts);
    }
}

void DspPanel::set_status(const QString& text) {
    if (l_status->text() != text) l_status->setText(text);
}

}  // namespace vortane
