// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for every CW (600 Hz pitch) and SSB preset, with and without Sharp,
// the delay of the linear-phase set and of its minimum-phase counterpart at
// the pitch (CW) or the pass band's centre (SSB), and the stop band of both
// (the largest response beyond the band's skirts, re the peak). A Markdown table.
#include <cstdio>

#include "dsp/band_measure.h"
#include "dsp/fir_design.h"
#include "dsp/group_delay.h"
#include "dsp/min_phase.h"
#include "dsp/sharp_design.h"

namespace {

using namespace vortane;

constexpr double kPitch = 600.0;

double delay_ms(const Taps& t, double hz) { return fir_group_delay(t.data(), t.size(), hz, kSampleRate) * 1e3 / kSampleRate; }

void row(const char* name, const Taps& linear, double low, double high, double at, double skirt) {
    Taps mp = linear;
    make_minimum_phase(mp);
    const FrequencyResponse rl = frequency_response(linear.data(), linear.size(), 0.5);
    const FrequencyResponse rm = frequency_response(mp.data(), mp.size(), 0.5);
    std::printf("| %s | %d | %.1f | %.1f | %.1f | %.1f |\n", name, linear.size(), delay_ms(linear, at), delay_ms(mp, at),
                stop_band_db(rl, low - skirt, high + skirt), stop_band_db(rm, low - skirt, high + skirt));
}

}  // namespace

int main() {
    std::printf("| Preset | taps | linear ms | min-phase ms | linear stop dB | min-phase stop dB |\n"
                "|---|---|---|---|---|---|\n");
    char name[32];
    for (int width : {50, 100, 200, 400, 800}) {
        const double low = kPitch - width / 2, high = kPitch + width / 2;
        Taps t{};
        design_filter(t.data(), kFilterLength, type_bandpass, win_hamming, low, high);
        std::snprintf(name, sizeof name, "CW %d", width);
        row(name, t, low, high, kPitch, 250.0);
        design_sharp_bandpass(t, low, high);
        std::snprintf(name, sizeof name, "Sharp CW %d", width);
        row(name, t, low, high, kPitch, 0.6 * width);
    }
    for (int upper : {1600, 2000, 2400, 2800, 3200}) {
        Taps t{};
        design_filter(t.data(), kFilterLength, type_bandpass, win_hamming, 300, upper);
        std::snprintf(name, sizeof name, "SSB %d", upper);
        row(name, t, 300, upper, (300 + upper) / 2.0, 250.0);
    }
}
