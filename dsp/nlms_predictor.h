// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Leaky normalised LMS linear predictor: predicts each sample from the Taps
// samples that came Delay .. Delay + Taps - 1 steps before it, then moves its
// weights toward a smaller prediction error:
//   w <- leak * w + mu * e * u / (max(|u|^2, Taps * p) + floor)
// p is the input power smoothed over about Taps samples, the newest included.
// For steady input Taps * p is about |u|^2; at an onset, when u still holds
// near silence and e is large, it keeps the step small: normalising by |u|^2
// alone gives weights of e / |u| there and outputs far beyond the input.
// The history is stored twice over so the reference vector is always one
// contiguous run; its energy is kept up to date per sample and recomputed
// every kRefresh samples so rounding cannot accumulate. Results depend only on
// the samples fed, not on how they were split into calls.
#include <algorithm>
#include <array>
#include <cstdint>

namespace vortane {

template <int32_t Taps, int32_t Delay>
class NlmsPredictor {
    static_assert(Taps > 0 && Delay > 0);

public:
    // Feeds x, returns the prediction that was made for it (before adapting).
    double step(double x, double mu, double leak) {
        const double* u = history_.data() + newest_ + Delay - 1;
        double y = 0.0;
        for (int32_t k = 0; k < Taps; ++k) y += weights_[k] * u[k];
        power_ += (x * x - power_) * (1.0 / Taps);
        const double g = mu * (x - y) / (std::max(energy_, Taps * power_) + kEnergyFloor);
        for (int32_t k = 0; k < Taps; ++k) weights_[k] = leak * weights_[k] + g * u[k];

        newest_ = newest_ == 0 ? kLength - 1 : newest_ - 1;
        history_[newest_] = x;
        history_[newest_ + kLength] = x;
        const double entering = history_[newest_ + Delay - 1];
        const double leaving = history_[newest_ + kLength - 1];
        if (++since_refresh_ == kRefresh) {
            since_refresh_ = 0;
            const double* v = history_.data() + newest_ + Delay - 1;
            double e = 0.0;
            for (int32_t k = 0; k < Taps; ++k) e += v[k] * v[k];
            energy_ = e;
        } else {
            energy_ = std::max(0.0, energy_ + entering * entering - leaving * leaving);
        }
        return y;
    }

    void clear() { *this = NlmsPredictor{}; }

private:
    static constexpr int32_t kLength = Taps + Delay;
    static constexpr int32_t kRefresh = 1024;
    // Keeps the step size finite in silence: far below one 16-bit step per tap.
    static constexpr double kEnergyFloor = 1.0;

    std::array<double, Taps> weights_{};
    std::array<double, 2 * kLength> history_{};
    int32_t newest_ = 0;  // history_[newest_ + j] is the sample j steps before the last one fed
    double energy_ = 0.0;
    double power_ = 0.0;
    int32_t since_refresh_ = 0;
};

}  // namespace vortane
