// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/band_analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "spectrum/spectrum_analysis.h"

namespace vortane {

namespace {
// A sine of amplitude A on a bin gives |X| = A * (sum of the window) / 2.
constexpr double kFullScale = 32768.0 * (kBandWindow / 2.0) / 2.0;
}  // namespace

BandAnalysis::BandAnalysis()
    : window_(kBandWindow), history_(kBandWindow, 0.0f), power_(kBandBins, 0.0), db_(kBandBins, kBandFloorDb) {
    const double two_pi = 8.0 * std::atan(1.0);
    // Divided by kBandWindow, not by one less, so the window sums to exactly half its length,
    // which kFullScale counts on.
    for (int32_t n = 0; n < kBandWindow; ++n) window_[n] = 0.5 - 0.5 * std::cos(two_pi * n / kBandWindow);
    // FFTW's planner is not thread-safe, so making and destroying plans share this lock; executing
    // a plan needs none.
    std::lock_guard<std::mutex> lock(fftw_planner_mutex());
    fft_in_ = static_cast<double*>(fftw_malloc(sizeof(double) * kBandFft));
    fft_out_ = fftw_malloc(sizeof(fftw_complex) * kBandBins);
    if (fft_in_ == nullptr || fft_out_ == nullptr) return;
    // make_line writes the first kBandWindow points and no others, so the zeros set here stay as
    // the padding of every transform.
    std::fill(fft_in_, fft_in_ + kBandFft, 0.0);
    plan_ = fftw_plan_dft_r2c_1d(kBandFft, fft_in_, static_cast<fftw_complex*>(fft_out_), FFTW_ESTIMATE);
}

BandAnalysis::~BandAnalysis() {
    std::lock_guard<std::mutex> lock(fftw_planner_mutex());
    if (plan_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    if (fft_in_ != nullptr) fftw_free(fft_in_);
    if (fft_out_ != nullptr) fftw_free(fft_out_);
}

void BandAnalysis::set_time_constant(double seconds) {
    const double line_seconds = static_cast<double>(kBandHop) / kBandRate;
    // A line lasts 256 / 10240 = 0.025 s, so a time constant of 0.25 s gives 1 - exp(-0.1), about
    // 0.095.
    alpha_ = seconds > 0.0 ? 1.0 - std::exp(-line_seconds / seconds) : 1.0;
}

// The time constant and the plan are kept.
void BandAnalysis::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(power_.begin(), power_.end(), 0.0);
    std::fill(db_.begin(), db_.end(), kBandFloorDb);
    pending_ = 0;
    first_ = true;
}

int32_t BandAnalysis::feed(const float* samples, size_t count, const std::function<void(const float*)>& line) {
    int32_t lines = 0;
    while (count > 0) {
        // Never goes past the next line. From a fresh start, 300 samples give one line after 256
        // and leave 44 pending.
        const size_t take = std::min<size_t>(count, static_cast<size_t>(kBandHop - pending_));
        // Slide the history left by `take` and append the new samples.
        std::memmove(history_.data(), history_.data() + take, (kBandWindow - take) * sizeof(float));
        std::memcpy(history_.data() + (kBandWindow - take), samples, take * sizeof(float));
        samples += take;
        count -= take;
        pending_ += static_cast<int32_t>(take);
        if (pending_ < kBandHop) break;
        pending_ = 0;
        // Without a plan the samples are still taken in, but make no line.
        if (plan_ == nullptr) continue;
        make_line();
        ++lines;
        // The next line overwrites these levels, so a callback that needs them longer must copy
        // them.
        if (line) line(db_.data());
    }
    return lines;
}

void BandAnalysis::make_line() {
    for (int32_t n = 0; n < kBandWindow; ++n) fft_in_[n] = history_[n] * window_[n];
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(fft_out_);
    // The first line replaces the average outright; otherwise the display would climb slowly from
    // zero power.
    const double a = first_ ? 1.0 : alpha_;
    first_ = false;
    const float floor_power = std::pow(10.0f, kBandFloorDb / 10.0f);
    for (int32_t k = 0; k < kBandBins; ++k) {
        // A full-scale sine on a bin gives 1 here, hence 0 dB.
        const double p = (out[k][0] * out[k][0] + out[k][1] * out[k][1]) / (kFullScale * kFullScale);
        power_[k] += a * (p - power_[k]);
        // The comparison also keeps a power of zero away from the logarithm.
        db_[k] = power_[k] > floor_power ? static_cast<float>(10.0 * std::log10(power_[k])) : kBandFloorDb;
    }
}

}  // namespace vortane
