// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band view pane right of the window: a row of its settings (span,
// averaging, level range and offset, waterfall speed and contrast, each a row
// of the model's table), the band picture, and the decoder pane with all the
// text decoded since the start, one line per stretch. A view of the receiver
// model like the rest of the window: it sets values through the model and
// shows what the model reports; the window's timer calls poll().
#include <QDateTime>
#include <QWidget>

#include <array>
#include <deque>
#include <vector>

#include "receiver/receiver.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace vortane {

class BandPicture;

class BandView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 420;
    static constexpr int kStartWidth = 760;
    static constexpr qint64 kStretchGapMs = 3000;  // a pause this long starts a new decoder line

    BandView(QWidget* parent, Receiver& receiver);
    ~BandView() override;

    // Takes the new lines of the analysis and the marks as they stand now;
    // shows one waiting line, more when they pile up.
    void poll();
    // Text the decoder handed over, at the speed it measured.
    void add_decoded(const QString& text, double wpm);
    // Writes the decoder pane's text to a file; false when it could not.
    bool save_decoded(const QString& path) const;
    bool has_decoded() const;

    BandPicture* picture() const { return picture_; }
    QPlainTextEdit* decoded() const { return decoded_; }
    QSlider* slider(Option id) const;

signals:
    // A click on the picture at a frequency.
    void clicked(Qt::MouseButton button, double hz);

private:
    void show_value(Option id);
    void apply_zoom(int steps);

    Receiver& receiver_;
    int observer_ = 0;
    BandPicture* picture_ = nullptr;
    QPlainTextEdit* decoded_ = nullptr;
    QPushButton* clear_ = nullptr;
    std::array<QSlider*, 6> sliders_{};
    std::array<QLabel*, 6> readouts_{};
    // Lines come in bursts (a whole block of input at a time): they wait here
    // and go to the picture a few per poll, so the waterfall moves evenly.
    std::deque<std::vector<float>> waiting_;
    QDateTime last_decoded_;
    int32_t last_pitch_ = 0;
};

}  // namespace vortane
