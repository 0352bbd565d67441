// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/band_view_host.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

#include "app/band_view.h"

namespace vortane {

BandViewHost::BandViewHost(QWidget& window, Receiver& receiver, std::function<void(Qt::MouseButton, int)> tune_column)
    : QObject(&window), window_(window), receiver_(receiver), base_(window.size()), pane_width_(BandView::kStartWidth) {
    view_ = new BandView(&window, receiver_);
    view_->hide();
    connect(view_, &BandView::clicked, this, [this, tune_column](Qt::MouseButton button, double hz) {
        // With Notch on, a right click places or removes a notch at the
        // frequency itself; anything else tunes as the spectrum's column does.
        if (button == Qt::RightButton && receiver_.on(Option::notch)) {
            receiver_.toggle_notch(static_cast<int32_t>(std::lround(hz)));
            return;
        }
        tune_column(button, static_cast<int>(std::lround(hz / 10.0)));
    });
    window_.installEventFilter(this);
    observer_ = receiver_.observe([this](const ReceiverChange& change) {
        if (change.kind == ReceiverChange::option && change.index == static_cast<int32_t>(Option::band_view))
            show_pane(receiver_.on(Option::band_view));
    });
    show_pane(receiver_.on(Option::band_view));
}

BandViewHost::~BandViewHost() { receiver_.forget(observer_); }

void BandViewHost::poll() {
    if (view_->isVisible()) view_->poll();
}

void BandViewHost::show_pane(bool on) {
    if (on == view_->isVisibleTo(&window_)) return;
    if (on) {
        window_.setMinimumSize(base_.width() + BandView::kMinWidth, base_.height());
        window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window_.resize(base_.width() + pane_width_, std::max(window_.height(), base_.height()));
        view_->show();
        place_pane();
    } else {
        pane_width_ = std::max(int{BandView::kMinWidth}, window_.width() - base_.width());
        view_->hide();
        window_.setFixedSize(base_);
    }
}

void BandViewHost::place_pane() {
    view_->setGeometry(base_.width(), 0, std::max(0, window_.width() - base_.width()), window_.height());
}

bool BandViewHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Resize && view_->isVisibleTo(&window_)) place_pane();
    return QObject::eventFilter(watched, event);
}

}  // namespace vortane
