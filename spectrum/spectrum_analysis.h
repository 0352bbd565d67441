// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spectrum of each input block: a 1024-point FFT (FFTW, double precision),
// 512 weighted integer magnitudes (bin k at k * 10 Hz), and a smoothed copy
// of them for the display.
#include <cstdint>
#include <mutex>

#include <fftw3.h>

namespace vortane {

inline constexpr int32_t kAnalysisLength = 1024;  // samples per block, FFT points
inline constexpr int32_t kAnalysisBins = 512;     // bins kept: the lower half

// Held while FFTW plans or destroys a plan: its planner is not thread-safe.
std::mutex& fftw_planner_mutex();

struct SpectrumAnalysis {
    SpectrumAnalysis() = default;
    ~SpectrumAnalysis();  // releases the plan and buffers (the program's instance lives until exit)
    SpectrumAnalysis(const SpectrumAnalysis&) = delete;
    SpectrumAnalysis& operator=(const SpectrumAnalysis&) = delete;

    int32_t spectrum_input[kAnalysisLength] = {};  // the block to analyse, filled by the block processor
    fftw_complex* fft_in = nullptr;
    fftw_complex* fft_out = nullptr;
    fftw_plan fft_plan = nullptr;
    float bin_weights[kAnalysisBins] = {};
    double flat_window[kAnalysisLength] = {};  // Hann window of the decibel display
    int32_t spectrum_mag[kAnalysisBins] = {};  // weighted magnitudes of the last block
    int32_t spectrum_avg[kAnalysisBins] = {};  // smoothed magnitudes shown on the display
};

// Prepares the weights, the two FFTW buffers and the plan. Returns false when
// FFTW could not provide a buffer or the plan; the analysis then stays idle.
bool spectrum_init(SpectrumAnalysis& s);

// Periodic raised-cosine weights over count bins; the phase accumulates by addition.
void make_bin_weights(SpectrumAnalysis& s, int32_t count);

// spectrum_input -> spectrum_mag. Does nothing before a successful spectrum_init.
void spectrum_compute(SpectrumAnalysis& s);

// The flat decibel display: levels from kFloorDb to 0 dBFS.
inline constexpr double kFloorDb = -100.0;
// A level's value on the display's scale: kFloorDb -> 0, 0 dBFS -> 100000,
// which spectrum_draw puts at the bottom and at the top of the trace area.
int32_t db_value(double dbfs);

// The flat alternative to spectrum_compute: spectrum_input through a Hann
// window, each bin's level in dBFS (a full-scale sine at a bin reads 0 dB),
// stored as db_value in spectrum_mag. No weighting over frequency. Does
// nothing before a successful spectrum_init.
void spectrum_compute_db(SpectrumAnalysis& s);

// Moves every spectrum_avg value toward spectrum_mag: up by spectrum_mag /
// avg_divisor, down by the larger of spectrum_mag and the distance to it over
// avg_divisor. A divisor below 1 is used as 1.
void spectrum_average(SpectrumAnalysis& s, int32_t avg_divisor);

}  // namespace vortane
