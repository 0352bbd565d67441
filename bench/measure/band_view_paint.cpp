// SPDX-License-Identifier: GPL-3.0-or-later
// The band view's cost on the user-interface thread: a 1400 x 500 picture
// shown on the display (run it under xvfb-run with QT_QPA_PLATFORM=xcb), 40
// analysis lines a second of noise with two tones, each line analysed and
// painted as the window does. Prints the frames painted a second and the
// thread's processor time as a share of one core, over `seconds` (default 10).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "app/band_picture.h"
#include "spectrum/band_analysis.h"

namespace {

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class PaintCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++frames;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    vortane::BandPicture picture(nullptr);
    picture.resize(1400 + vortane::BandPicture::kLeft, 500);
    picture.set_span(vortane::band_span(2560, 5120));
    vortane::BandMarks marks;
    marks.show_edges = true;
    marks.edge_low = 400;
    marks.edge_high = 800;
    marks.pitch = 600;
    picture.set_marks(marks);
    picture.show();
    PaintCounter counter;
    picture.installEventFilter(&counter);

    vortane::BandAnalysis analysis;
    analysis.set_time_constant(0.3);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<float> hop(vortane::kBandHop);
    long n = 0;
    QTimer lines;
    lines.setTimerType(Qt::PreciseTimer);
    QObject::connect(&lines, &QTimer::timeout, [&] {
        for (float& v : hop) {
            const double t = static_cast<double>(n++) / vortane::kBandRate;
            v = static_cast<float>(noise(rng) + 3000.0 * std::sin(2.0 * M_PI * 600.0 * t) +
                                   800.0 * std::sin(2.0 * M_PI * 1733.0 * t));
        }
        analysis.feed(hop.data(), hop.size(), [&](const float* db) { picture.add_line(db); });
    });

    // Settle, then measure.
    QTimer::singleShot(1000, [&] {
        counter.frames = 0;
        const double cpu0 = thread_seconds();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&, cpu0, wall] {
            const double elapsed = wall.elapsed() / 1000.0;
            const double cpu = thread_seconds() - cpu0;
            std::printf("band view %dx%d: %.1f frames/s, user-interface thread %.2f %% of one core over %.1f s\n",
                        picture.columns(), picture.height(), counter.frames / elapsed, 100.0 * cpu / elapsed,
                        elapsed);
            app.quit();
        });
    });
    lines.start(1000 * vortane::kBandHop / vortane::kBandRate);  // 25 ms: 40 lines a second
    return app.exec();
}
