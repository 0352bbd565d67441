// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for each CW preset at a 600 Hz pitch, the widths of the 200-tap
// Hamming set and of the sharp set (at -6 and -60 dB below the peak, measured
// on a 0.1 Hz grid), the sharp set's length, the delay of both and the sharp
// sets' pass-band gains (the peak of the response). A Markdown table, for the README.
#include <cmath>
#include <cstdio>

#include "dsp/band_measure.h"
#include "dsp/fir_design.h"
#include "dsp/sharp_design.h"

namespace {

using namespace vortane;

constexpr double kPitch = 600.0;
constexpr double kGridHz = 0.1;

double delay_ms(int32_t taps) { return (taps - 1) / 2.0 * 1000.0 / kSampleRate; }

// "-" where the response never stays 60 dB down (side lobes reach back up).
void print_width(double width) {
    if (width >= kSampleRate / 2.0 - 1.0) std::printf(" - |");
    else std::printf(" %.1f |", width);
}

}  // namespace

int main() {
    std::printf("| Preset | 200 Hamming -6 dB | -60 dB | delay ms | gain dB | Sharp -6 dB | -60 dB | taps | delay ms | "
                "gain dB |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (int width : {800, 400, 200, 100, 50}) {
        const double low = kPitch - width / 2;
        const double high = kPitch + width / 2;

        Taps hamming;
        design_filter(hamming.data(), kFilterLength, type_bandpass, win_hamming, low, high);
        const BandEdges h = band_edges(frequency_response(hamming.data(), hamming.size(), kGridHz));

        Taps sharp;
        design_sharp_bandpass(sharp, low, high);
        const BandEdges s = band_edges(frequency_response(sharp.data(), sharp.size(), kGridHz));

        std::printf("| CW %d | %.1f |", width, h.width_6db());
        print_width(h.width_60db());
        std::printf(" %.2f | %+.2f | %.1f |", delay_ms(hamming.size()), 20.0 * std::log10(h.peak), s.width_6db());
        print_width(s.width_60db());
        std::printf(" %d | %.2f | %+.2f |\n", sharp.size(), delay_ms(sharp.size()), 20.0 * std::log10(s.peak));
    }
    return 0;
}
