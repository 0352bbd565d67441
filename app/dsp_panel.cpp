// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dsp_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "control/filter_mode_control.h"
#include "dsp/stage_chain.h"
#include "receiver/engine.h"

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

std::string widget_name(const char* prefix, std::string name) {
    if (const size_t level = name.find("-level"); level != std::string::npos) name.erase(level);
    std::replace(name.begin(), name.end(), '-', '_');
    return prefix + name;
}

int caption_width(const char* caption) { return 24 + 7 * static_cast<int>(std::char_traits<char>::length(caption)); }

QCheckBox* make_check(QWidget* parent, Flow& flow, const std::string& name, const char* caption, const char* tip) {
    const int width = caption_width(caption);
    const QPoint at = flow.next(width);
    auto* c = make_widget<QCheckBox>(parent, name.c_str(), at.x(), at.y(), width, 22);
    c->setText(QString::fromLatin1(caption));
    c->setToolTip(QString::fromUtf8(tip));
    apply_font(c, FontTag::f3);
    return c;
}

QSlider* make_slider(QWidget* parent, Flow& flow, const StageValueRow& row) {
    const QPoint at = flow.next(kSliderWidth);
    auto* s = make_widget<QSlider>(parent, widget_name("tb_", row.option).c_str(), at.x(), at.y(), kSliderWidth, 22);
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

}  // namespace

DspPanel::DspPanel(QWidget* parent, Engine& engine, FilterModeControl& control)
    : QGroupBox(parent), engine_(engine), control_(control), notches_(engine.path) {
    setObjectName(QStringLiteral("GroupBoxDsp"));
    setTitle(QStringLiteral(" DSP "));
    apply_font(this, FontTag::f3);

    Flow flow;
    auto add_values = [&](StageId owner) {
        for (const StageValueRow& row : stage_value_rows()) {
            if (row.owner != owner) continue;
            if (owner == StageId::count) {
                const int width = caption_width(row.caption) - 20;
                const QPoint at = flow.next(width);
                auto* label = make_widget<QLabel>(this, widget_name("l_", row.option).c_str(), at.x(), at.y(), width, 22);
                label->setText(QString::fromLatin1(row.caption));
                apply_font(label, FontTag::f3);
            }
            QSlider* s = make_slider(this, flow, row);
            sliders_[static_cast<size_t>(row.id)] = s;
            tab_order_.append(s);
            const auto apply = row.apply;
            connect(s, &QSlider::valueChanged, this, [this, apply](int v) { apply(engine_.path.stages, v); });
        }
    };
    for (const StageSwitchRow& row : stage_switch_rows()) {
        if (row.id == StageId::binaural) add_values(StageId::count);  // the volume, before the stereo stage
        if (row.id == StageId::notch) {
            // The band-pass sits between the blanker and the notches.
            ck_sharp = make_check(this, flow, "ck_sharp", "Sharp",
                                  "CW filters as narrow as their names (up to 1000 taps, more delay)");
            tab_order_.append(ck_sharp);
        }
        int width = caption_width(row.caption);
        for (const StageValueRow& v : stage_value_rows()) width += v.owner == row.id ? kSliderWidth + kGap : 0;
        flow.keep_together(width);
        QCheckBox* box = make_check(this, flow, widget_name("ck_", row.name), row.caption, row.help);
        checks_[static_cast<size_t>(row.id)] = box;
        tab_order_.append(box);
        const StageId id = row.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            engine_.path.stages.set_enabled(id, on);
            if (id == StageId::notch) notches_.set_shown(on);
        });
        add_values(row.id);
    }

    flow.new_line();
    const QPoint latency_at = flow.next(110);
    ck_low_latency = make_widget<QCheckBox>(this, "ck_low_latency", latency_at.x(), latency_at.y(), 110, 22);
    ck_low_latency->setText(QStringLiteral("Low latency"));
    ck_low_latency->setToolTip(QStringLiteral("Small audio blocks from the next Start: about a third of the delay"));
    apply_font(ck_low_latency, FontTag::f3);
    const QPoint db_at = flow.next(120);
    ck_db = make_widget<QCheckBox>(this, "ck_db", db_at.x(), db_at.y(), 120, 22);
    ck_db->setText(QStringLiteral("Spectrum dB"));
    ck_db->setToolTip(QStringLiteral("A flat spectrum in dB, -100..0 dBFS"));
    apply_font(ck_db, FontTag::f3);
    tab_order_.append(ck_low_latency);
    tab_order_.append(ck_db);
    l_status = make_widget<QLabel>(this, "l_status", 14, flow.y() + kPlainLineHeight, 620, 16);
    l_status->setText(QStringLiteral("Stopped"));
    apply_font(l_status, FontTag::f3);

    ck_notch = check(StageId::notch);
    ck_auto_notch = check(StageId::auto_notch);
    ck_nr2 = check(StageId::nr2);
    tb_nr2 = slider(StageValue::nr2_level);
    ck_apf = check(StageId::apf);
    tb_apf_gain = slider(StageValue::apf_gain);
    tb_apf_width = slider(StageValue::apf_width);

    connect(ck_sharp, &QCheckBox::toggled, this, [this](bool on) { control_.set_sharp(on); });
    connect(ck_low_latency, &QCheckBox::toggled, this, [this](bool on) { engine_.audio.low_latency = on; });
    connect(ck_db, &QCheckBox::toggled, this, [this](bool on) {
        engine_.path.spectrum_db = on;
        emit spectrum_db_changed(on);
    });
}

void DspPanel::set_status(const QString& text) {
    if (l_status->text() != text) l_status->setText(text);
}

}  // namespace vortane
