// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/min_phase.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace vortane {

namespace {

// Magnitudes below the peak by more than this are raised to it before the
// logarithm: the zeros of the stop band would make the cepstrum infinite, and
// a deep floor makes it decay too slowly for the FFT grid. 100 dB lies far
// under every stop band of the presets (at most 85 dB down).
constexpr double kFloorDb = 100.0;

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> fftw_buffer(int32_t n) {
    return FftwBuffer<T>(static_cast<T*>(fftw_malloc(sizeof(T) * static_cast<size_t>(n))));
}

}  // namespace

int32_t minimum_phase_fft_length(int32_t n) {
    int32_t m = 1024;
    while (m < 64 * n) m *= 2;
    return m;
}

void make_minimum_phase(Taps& taps) {
    const int32_t n = taps.size();
    const int32_t m = minimum_phase_fft_length(n);
    const int32_t bins = m / 2 + 1;
    FftwBuffer<double> real = fftw_buffer<double>(m);
    FftwBuffer<fftw_complex> spectrum = fftw_buffer<fftw_complex>(bins);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(m, real.get(), spectrum.get(), FFTW_ESTIMATE);
    const fftw_plan inverse = fftw_plan_dft_c2r_1d(m, spectrum.get(), real.get(), FFTW_ESTIMATE);
    auto bin = [&](int32_t k) -> std::complex<double>& {
        return reinterpret_cast<std::complex<double>&>(spectrum[k]);
    };

    // log |H| on the FFT grid, floored.
    std::fill(real.get(), real.get() + m, 0.0);
    std::copy(taps.begin(), taps.end(), real.get());
    fftw_execute(forward);
    double peak = 0.0;
    for (int32_t k = 0; k < bins; ++k) peak = std::max(peak, std::abs(bin(k)));
    const double floor = std::max(peak, 1e-300) * std::pow(10.0, -kFloorDb / 20.0);
    for (int32_t k = 0; k < bins; ++k) bin(k) = std::log(std::max(std::abs(bin(k)), floor));

    // The real cepstrum, folded: the causal part doubled, the anticausal dropped.
    fftw_execute(inverse);
    const double scale = 1.0 / m;
    real[0] *= scale;
    for (int32_t i = 1; i < m / 2; ++i) real[i] *= 2.0 * scale;
    real[m / 2] *= scale;
    std::fill(real.get() + m / 2 + 1, real.get() + m, 0.0);

    // Back to the spectrum: exp of the folded cepstrum's transform is the
    // minimum-phase response; its inverse transform the impulse response.
    fftw_execute(forward);
    for (int32_t k = 0; k < bins; ++k) bin(k) = std::exp(bin(k));
    fftw_execute(inverse);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);

    // The FIR applies tap n - 1 to the newest sample: the response goes in reversed.
    for (int32_t i = 0; i < n; ++i) taps[static_cast<size_t>(n - 1 - i)] = real[i] * scale;
    taps.set_minimum_phase(true);
}

}  // namespace vortane
