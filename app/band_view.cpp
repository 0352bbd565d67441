// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/band_view.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "app/band_picture.h"
#include "spectrum/band_analysis.h"

namespace vortane {

namespace {

// The pane's setting rows, in the order of its controls.
constexpr Option kSettings[] = {Option::band_span,  Option::band_average, Option::band_range,
                                Option::band_level, Option::band_speed,   Option::band_contrast};
constexpr double kZoomStep = 1.25;  // a wheel step or a key narrows or widens the span by this

int setting_index(Option id) {
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        if (kSettings[i] == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

BandView::BandView(QWidget* parent, Receiver& receiver) : QWidget(parent), receiver_(receiver) {
    setObjectName(QStringLiteral("band_view"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 8, 8);
    column->setSpacing(4);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(8);
    settings->setVerticalSpacing(0);
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const OptionRow& row = option_row(kSettings[i]);
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(row.widget));
        s->setRange(row.min, row.max);
        s->setValue(receiver_.value(row.id));
        s->setPageStep(std::max(1, (row.max - row.min) / 10));
        s->setToolTip(QString::fromUtf8(row.help) + QStringLiteral(", %1..%2 %3").arg(row.min).arg(row.max).arg(row.unit));
        s->setMinimumWidth(60);
        auto* readout = new QLabel(this);
        readout->setObjectName(QStringLiteral("l_") + QString::fromLatin1(row.widget + 3));
        readout->setText(QString::fromStdString(readout_text(row, receiver_.value(row.id))));
        settings->addWidget(readout, 0, static_cast<int>(i));
        settings->addWidget(s, 1, static_cast<int>(i));
        sliders_[i] = s;
        readouts_[i] = readout;
        const Option id = row.id;
        connect(s, &QSlider::valueChanged, this, [this, id](int v) { receiver_.set(id, v); });
    }
    column->addLayout(settings);

    picture_ = new BandPicture(this);
    column->addWidget(picture_, 1);

    auto* decoder_head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Decoded"), this);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("b_decoded_clear"));
    decoder_head->addWidget(title);
    decoder_head->addStretch(1);
    decoder_head->addWidget(clear_);
    column->addLayout(decoder_head);
    decoded_ = new QPlainTextEdit(this);
    decoded_->setObjectName(QStringLiteral("decoded_text"));
    decoded_->setReadOnly(true);  // still selectable and copyable
    decoded_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    decoded_->setMaximumBlockCount(10000);
    decoded_->setFixedHeight(110);
    decoded_->setFont(QFont(QStringLiteral("monospace")));
    column->addWidget(decoded_);

    connect(clear_, &QPushButton::clicked, this, [this] {
        decoded_->clear();
        last_decoded_ = QDateTime();
    });
    connect(picture_, &BandPicture::clicked, this, &BandView::clicked);
    connect(picture_, &BandPicture::zoom, this, &BandView::apply_zoom);

    for (const Option id : kSettings) show_value(id);
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind == ReceiverChange::option) show_value(static_cast<Option>(change.index));
    });
}

BandView::~BandView() { receiver_.forget(observer_); }

QSlider* BandView::slider(Option id) const {
    const int i = setting_index(id);
    return i < 0 ? nullptr : sliders_[static_cast<size_t>(i)];
}

void BandView::show_value(Option id) {
    const int i = setting_index(id);
    if (i < 0) return;
    const int32_t v = receiver_.value(id);
    QSlider* s = sliders_[static_cast<size_t>(i)];
    if (s->value() != v) s->setValue(v);
    readouts_[static_cast<size_t>(i)]->setText(QString::fromStdString(readout_text(option_row(id), v)));
    switch (id) {
        case Option::band_range:
        case Option::band_level:
            picture_->set_levels(static_cast<float>(receiver_.value(Option::band_range)),
                                 static_cast<float>(receiver_.value(Option::band_level)));
            break;
        case Option::band_speed:
        case Option::band_contrast:
            picture_->set_waterfall(receiver_.value(Option::band_speed),
                                    static_cast<float>(receiver_.value(Option::band_contrast)) / 100.0f);
            break;
        default: break;
    }
}

void BandView::apply_zoom(int steps) {
    const OptionRow& row = option_row(Option::band_span);
    const int32_t now = receiver_.value(Option::band_span);
    const int32_t next = steps == 0 ? row.max
                                    : static_cast<int32_t>(std::lround(now / std::pow(kZoomStep, steps)));
    receiver_.set(Option::band_span, std::clamp(next, row.min, row.max));
}

void BandView::poll() {
    const BandMarks marks = receiver_.band().marks(receiver_.value(Option::apf_width));
    picture_->set_span(band_span(marks.centre_hz, receiver_.value(Option::band_span)));
    picture_->set_marks(marks);
    receiver_.band().poll([this](const float* db) { waiting_.emplace_back(db, db + kBandBins); });
    // The window polls every 20 ms and lines come at 40 a second: one a poll
    // keeps up; a longer queue (a stall) is shown down to kSteadyQueue at once.
    constexpr size_t kSteadyQueue = 4;
    size_t show = waiting_.size() > 2 * kSteadyQueue ? waiting_.size() - kSteadyQueue : 1;
    for (; show > 0 && !waiting_.empty(); --show) {
        picture_->add_line(waiting_.front().data());
        waiting_.pop_front();
    }
}

void BandView::add_decoded(const QString& text, double wpm) {
    if (text.isEmpty()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const int32_t pitch = receiver_.value(Option::pitch);
    QTextCursor end(decoded_->document());
    end.movePosition(QTextCursor::End);
    const bool same_stretch = last_decoded_.isValid() && last_decoded_.msecsTo(now) < kStretchGapMs &&
                              pitch == last_pitch_;
    if (!same_stretch) {
        const QString head = QStringLiteral("%1  %2 Hz  %3 WPM  ")
                                 .arg(now.toString(QStringLiteral("HH:mm:ss")))
                                 .arg(pitch)
                                 .arg(wpm, 0, 'f', 0);
        if (!decoded_->document()->isEmpty()) end.insertBlock();
        end.insertText(head);
    }
    end.insertText(text);
    last_decoded_ = now;
    last_pitch_ = pitch;
    decoded_->ensureCursorVisible();
}

bool BandView::has_decoded() const { return !decoded_->document()->isEmpty(); }

bool BandView::save_decoded(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QByteArray text = decoded_->toPlainText().toUtf8() + '\n';
    return file.write(text) == text.size();
}

}  // namespace vortane
