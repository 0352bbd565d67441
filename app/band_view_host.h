// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Puts the band view pane beside the window: with Band view on, the window
// widens to hold the pane right of its fixed area, and only the pane grows
// and shrinks with it; with it off the window is the fixed one again.
// Clicks in the pane tune as clicks on the window's spectrum do.
#include <QObject>
#include <QSize>

#include <functional>

#include "receiver/receiver.h"

class QWidget;

namespace vortane {

class BandView;

class BandViewHost : public QObject {
    Q_OBJECT
public:
    // tune_column: what a click on the window's spectrum at a column does.
    BandViewHost(QWidget& window, Receiver& receiver, std::function<void(Qt::MouseButton, int)> tune_column);
    ~BandViewHost() override;

    BandView* view() const { return view_; }
    // From the window's timer.
    void poll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_pane(bool on);
    void place_pane();

    QWidget& window_;
    Receiver& receiver_;
    QSize base_;  // the fixed window, without the pane
    int pane_width_;
    int observer_ = 0;
    BandView* view_ = nullptr;
};

}  // namespace vortane
