// SPDX-License-Identifier: GPL-3.0-or-later
// Not a timing: the binaural output's phase difference between the ears and
// the level of each ear, for tones from 300 to 3000 Hz (10240 Hz, 2 s each,
// measured over the last second by a least-squares fit at the tone's pitch).
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/binaural_output.h"

namespace {

std::complex<double> fit(const std::vector<double>& s, size_t from, double hz) {
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < s.size(); ++i) sum += s[i] * std::polar(1.0, -2 * std::numbers::pi * hz * i / 10240.0);
    return 2.0 * sum / static_cast<double>(s.size() - from);
}

}  // namespace

int main() {
    std::printf("| pitch Hz | right behind left, degrees | left dB | right dB |\n|---:|---:|---:|---:|\n");
    for (double hz = 300.0; hz <= 3000.0; hz += 300.0) {
        const size_t n = 20480;
        std::vector<double> in(n), left(n), right(n);
        for (size_t i = 0; i < n; ++i) in[i] = std::cos(2 * std::numbers::pi * hz * i / 10240.0);
        vortane::BinauralOutput b;
        b.process(in.data(), left.data(), right.data(), static_cast<int32_t>(n));
        const std::complex<double> l = fit(left, n / 2, hz), r = fit(right, n / 2, hz);
        std::printf("| %.0f | %.2f | %+.2f | %+.2f |\n", hz, std::arg(l / r) * 180.0 / std::numbers::pi,
                    20 * std::log10(std::abs(l)), 20 * std::log10(std::abs(r)));
    }
    return 0;
}
