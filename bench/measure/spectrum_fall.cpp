// SPDX-License-Identifier: GPL-3.0-or-later
// How the smoothing's fall changed: blocks for a gone 1500 Hz tone to come
// within a tenth of its height above the noise, with the old rule (down by the
// new magnitude over the divisor) and the current one, and how far the shown
// values of a noise-only input differ between the two: per bin, the ratio of
// the time averages (blocks 100..1100) of the new and the old shown value, in
// dB; the mean over bins 1..511, and the largest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "spectrum/spectrum_analysis.h"

namespace {

using vortane::kAnalysisBins;
using vortane::kAnalysisLength;

void old_average(int32_t* avg, const int32_t* mag, int32_t d) {
    for (int32_t k = 0; k < kAnalysisBins; ++k) {
        const int32_t step = mag[k] / d;
        avg[k] = mag[k] > avg[k] ? avg[k] + step : avg[k] - step;
    }
}

struct Run {
    std::unique_ptr<vortane::SpectrumAnalysis> a = std::make_unique<vortane::SpectrumAnalysis>();
    std::vector<int32_t> old = std::vector<int32_t>(kAnalysisBins, 0);
    std::mt19937 rng{7};
    std::normal_distribution<double> noise{0.0, 1.0};
    double noise_rms;
    int32_t d;

    Run(double rms, int32_t divisor) : noise_rms(rms), d(divisor) { vortane::spectrum_init(*a); }

    void block(double tone) {
        for (int32_t n = 0; n < kAnalysisLength; ++n) {
            const double v = tone * std::sin(2.0 * M_PI * 1500.0 * n / 10240.0) + noise_rms * noise(rng);
            a->spectrum_input[n] = static_cast<int32_t>(std::lround(v));
        }
        vortane::spectrum_compute(*a);
        vortane::spectrum_average(*a, d);
        old_average(old.data(), a->spectrum_mag, d);
    }
};

// Blocks after the tone stops until the bin is within a tenth of its height
// above the steady level; -1 when not within limit blocks.
int fall_blocks(const std::vector<int32_t>& trace, double steady, double height, int limit) {
    for (int i = 0; i < limit && i < static_cast<int>(trace.size()); ++i)
        if (trace[i] - steady < height / 10.0) return i + 1;
    return -1;
}

}  // namespace

int main() {
    constexpr int32_t kBin = 150;
    std::printf("noise rms | d  | fall, blocks (new) | fall, blocks (old)   | noise picture new/old, dB: mean, largest\n");
    for (const double rms : {0.0, 30.0, 300.0}) {
        for (const int32_t d : {1, 4, 8, 20}) {
            Run r(rms, d);
            std::vector<double> sum_new(kAnalysisBins, 0.0), sum_old(kAnalysisBins, 0.0);
            double steady_new = 0.0;
            double steady_old = 0.0;
            for (int i = 0; i < 1100; ++i) {
                r.block(0.0);
                if (i < 100) continue;
                steady_new += r.a->spectrum_avg[kBin] / 1000.0;
                steady_old += r.old[kBin] / 1000.0;
                for (int32_t k = 1; k < kAnalysisBins; ++k) {
                    sum_new[k] += r.a->spectrum_avg[k];
                    sum_old[k] += r.old[k];
                }
            }
            double mean = 0.0, worst = 0.0;
            int counted = 0;
            for (int32_t k = 1; k < kAnalysisBins; ++k) {
                if (sum_old[k] <= 0.0 || sum_new[k] <= 0.0) continue;
                const double db = 10.0 * std::log10(sum_new[k] / sum_old[k]);
                mean += db;
                worst = std::abs(db) > std::abs(worst) ? db : worst;
                ++counted;
            }
            if (counted > 0) mean /= counted;
            for (int i = 0; i < 61; ++i) r.block(10000.0);
            const double h_new = r.a->spectrum_avg[kBin] - steady_new;
            const double h_old = r.old[kBin] - steady_old;
            std::vector<int32_t> t_new, t_old;
            for (int i = 0; i < 2000; ++i) {
                r.block(0.0);
                t_new.push_back(r.a->spectrum_avg[kBin]);
                t_old.push_back(r.old[kBin]);
            }
            const int fn = fall_blocks(t_new, steady_new, h_new, 2000);
            const int fo = fall_blocks(t_old, steady_old, h_old, 2000);
            std::printf("%9.0f | %2d | %18d | %20s | %+.2f, %+.2f\n", rms, d, fn,
                        fo < 0 ? "never (2000 blocks)" : std::to_string(fo).c_str(), mean, worst);
        }
    }
}
