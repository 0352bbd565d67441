// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band view's own analysis of the receiver's input: a line of levels in
// dBFS every kBandHop samples, from a Hann-windowed kBandWindow-sample FFT
// (2.5 Hz resolution) zero-padded to kBandFft points, so the bins lie 1.25 Hz
// apart and a tone between two of them reads at most 0.35 dB low. Powers are
// averaged with a settable time constant before they become decibels.
// Runs on the user-interface thread, fed from a SampleRing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vortane {

inline constexpr int32_t kBandRate = 10240;
inline constexpr int32_t kBandWindow = 4096;            // samples per line
inline constexpr int32_t kBandFft = 2 * kBandWindow;     // points, the window zero-padded
inline constexpr int32_t kBandHop = 256;                // new samples per line: 40 lines a second
inline constexpr int32_t kBandBins = kBandFft / 2 + 1;  // 0 .. 5120 Hz
inline constexpr double kBandBinHz = static_cast<double>(kBandRate) / kBandFft;
inline constexpr double kBandTopHz = kBandRate / 2.0;
inline constexpr float kBandFloorDb = -160.0f;          // what silence reads

class BandAnalysis {
public:
    BandAnalysis();
    ~BandAnalysis();
    BandAnalysis(const BandAnalysis&) = delete;
    BandAnalysis& operator=(const BandAnalysis&) = delete;

    // False when FFTW gave no plan: feed then makes no lines.
    bool ready() const { return plan_ != nullptr; }

    // The averaging's time constant in seconds; 0 shows every line as it is.
    void set_time_constant(double seconds);

    // Takes count samples (16-bit scale); for every line completed, calls
    // line with its kBandBins levels in dBFS (a full-scale sine reads 0).
    // Returns the number of lines made.
    int32_t feed(const float* samples, size_t count, const std::function<void(const float* db)>& line);

    // The last line made (all kBandFloorDb before the first).
    const float* latest() const { return db_.data(); }

    // Forgets the samples and the average (a new run starts from silence).
    void reset();

private:
    void make_line();

    void* plan_ = nullptr;  // fftw_plan
    double* fft_in_ = nullptr;
    void* fft_out_ = nullptr;  // fftw_complex[kBandBins]
    std::vector<double> window_;
    std::vector<float> history_;  // the last kBandWindow samples, oldest first
    int32_t pending_ = 0;         // samples since the last line
    std::vector<double> power_;   // averaged power per bin
    std::vector<float> db_;
    double alpha_ = 1.0;          // share of a new line in the average
    bool first_ = true;           // the first line starts the average
};

}  // namespace vortane
