// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dsp_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cstdlib>

#include "app/make_widget.h"
#include "app/window_fonts.h"
#include "control/filter_mode_control.h"
#include "dsp/stage_chain.h"
#include "engine/engine.h"

namespace vortane {
namespace {


QCheckBox* make_check(QWidget* parent, const char* name, int left, int top, int width, const char* caption,
                      const char* tip) {
    auto* c = make_widget<QCheckBox>(parent, name, left, top, width, 22);
    c->setText(QString::fromLatin1(caption));
    c->setToolTip(QString::fromUtf8(tip));
    apply_font(c, FontTag::f3);
    return c;
}

QSlider* make_slider(QWidget* parent, const char* name, int left, int top, int width, int minimum, int maximum,
                     int value, const char* tip) {
    auto* s = make_widget<QSlider>(parent, name, left, top, width, 22);
    s->setOrientation(Qt::Horizontal);
    s->setRange(minimum, maximum);
    s->setValue(value);
    s->setSingleStep(1);
    s->setPageStep(1);
    s->setToolTip(QString::fromUtf8(tip));
    return s;
}

}  // namespace

DspPanel::DspPanel(QWidget* parent, Engine& engine, FilterModeControl& control)
    : QGroupBox(parent), engine_(engine), control_(control) {
    setObjectName(QStringLiteral("GroupBoxDsp"));
    setTitle(QStringLiteral(" DSP "));
    apply_font(this, FontTag::f3);

    StageChain& stages = engine.path.stages;
    ck_sharp = make_check(this, "ck_sharp", 12, 20, 62, "Sharp",
                          "CW filters as narrow as their names (up to 1000 taps, more delay)");
    ck_notch = make_check(this, "ck_notch", 78, 20, 62, "Notch",
                          "Right click on the spectrum places a notch (up to 4); right click on it removes it");
    ck_auto_notch = make_check(this, "ck_auto_notch", 144, 20, 96, "Auto notch",
                               "Finds steady carriers and whistles and notches them as they drift (in CW never the pitch)");
    ck_nr2 = make_check(this, "ck_nr2", 356, 20, 50, "NR2", "Spectral noise reduction for voice");
    tb_nr2 = make_slider(this, "tb_nr2", 406, 20, 60, SpectralNoiseReduction::kMinSuppressDb,
                         SpectralNoiseReduction::kMaxSuppressDb, stages.nr2().suppress_db(),
                         "NR2 strength: noise suppression in dB");
    ck_apf = make_check(this, "ck_apf", 476, 20, 48, "APF", "Peaking filter on the CW pitch (CW modes only)");
    tb_apf_gain = make_slider(this, "tb_apf_gain", 524, 20, 56, static_cast<int>(PeakingFilter::kMinGainDb),
                              static_cast<int>(PeakingFilter::kMaxGainDb),
                              static_cast<int>(stages.apf().gain_db()), "APF gain in dB");
    tb_apf_width = make_slider(this, "tb_apf_width", 584, 20, 56, static_cast<int>(PeakingFilter::kMinWidthHz),
                               static_cast<int>(PeakingFilter::kMaxWidthHz),
                               static_cast<int>(stages.apf().width_hz()), "APF width in Hz");
    tb_apf_width->setPageStep(10);

    ck_low_latency = make_check(this, "ck_low_latency", 12, 46, 110, "Low latency",
                                "Small audio blocks from the next Start: about a third of the delay");
    ck_db = make_check(this, "ck_db", 128, 46, 120, "Spectrum dB", "A flat spectrum in dB, -100..0 dBFS");
    l_status = make_widget<QLabel>(this, "l_status", 14, 72, 620, 16);
    l_status->setText(QStringLiteral("Stopped"));
    apply_font(l_status, FontTag::f3);

    connect(ck_sharp, &QCheckBox::toggled, this, [this](bool on) { control_.set_sharp(on); });
    connect(ck_notch, &QCheckBox::toggled, this, [this](bool on) {
        engine_.path.stages.manual_notches().set_enabled(on);
        apply_notches();
    });
    connect(ck_auto_notch, &QCheckBox::toggled, this,
            [this](bool on) { engine_.path.auto_notch_wanted = on; });
    connect(ck_nr2, &QCheckBox::toggled, this, [this](bool on) { engine_.path.stages.nr2().set_enabled(on); });
    connect(tb_nr2, &QSlider::valueChanged, this,
            [this](int v) { engine_.path.stages.nr2().set_suppress_db(v); });
    connect(ck_apf, &QCheckBox::toggled, this, [this](bool on) { engine_.path.apf_wanted = on; });
    connect(tb_apf_gain, &QSlider::valueChanged, this, [this](int v) { engine_.path.stages.apf().set_gain_db(v); });
    connect(tb_apf_width, &QSlider::valueChanged, this,
            [this](int v) { engine_.path.stages.apf().set_width_hz(v); });
    connect(ck_low_latency, &QCheckBox::toggled, this, [this](bool on) { engine_.audio.low_latency = on; });
    connect(ck_db, &QCheckBox::toggled, this, [this](bool on) {
        engine_.path.spectrum_db = on;
        emit spectrum_db_changed(on);
    });
}

bool DspPanel::add_notch(int32_t hz) {
    if (static_cast<int>(notches_.size()) >= kMaxNotches) return false;
    notches_.push_back(hz);
    apply_notches();
    return true;
}

bool DspPanel::toggle_notch(int32_t hz) {
    const auto near = std::find_if(notches_.begin(), notches_.end(),
                                   [hz](int32_t n) { return std::abs(n - hz) <= kNotchGrabHz; });
    if (near != notches_.end()) {
        notches_.erase(near);
        apply_notches();
        return true;
    }
    return add_notch(hz);
}

// The stage gets the whole set; the picture marks them while Notch is on.
void DspPanel::apply_notches() {
    engine_.path.stages.manual_notches().set_notches(notches_.data(), static_cast<int>(notches_.size()));
    const bool shown = ck_notch->isChecked();
    for (size_t i = 0; i < engine_.path.notch_marks.size(); ++i) {
        engine_.path.notch_marks[i] = shown && i < notches_.size() ? notches_[i] : 0;
    }
}

void DspPanel::set_status(const QString& text) {
    if (l_status->text() != text) l_status->setText(text);
}

QList<QWidget*> DspPanel::tab_order() const {
    return {ck_sharp, ck_notch, ck_auto_notch, ck_nr2, tb_nr2, ck_apf, tb_apf_gain, tb_apf_width,
            ck_low_latency, ck_db};
}

}  // namespace vortane
