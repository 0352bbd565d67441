// SPDX-License-Identifier: GPL-3.0-or-later
// The AGC in the whole filtering path adds nothing above the pass band beyond
// 3 dB of what the band-pass alone leaves there: speech from espeak-ng behind
// SSB 2400 (measured in 3-4.5 kHz) and Morse keyed by ebook2cw behind CW 400
// at 600 Hz (measured in 1.3-2.5 kHz), quiet and at a working level. Each output is
// measured against its own peak, from 1 s on. (With the band-pass output
// handed to the AGC in whole units, the quiet speech came out 8 dB above.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "dsp/kaiser_design.h"
#include "engine/signal_path.h"
#include "tests/tools/cw_signals.h"

namespace vortane {
namespace {

using test::ScratchDir;

constexpr char kSentence[] =
    "The quick brown fox jumps over the lazy dog. Please copy my report, five nine, and the weather here is sunny "
    "with a light wind from the west.";

// espeak-ng's sentence at 10240 Hz, its RMS scaled to rms_dbfs.
std::vector<double> speech(const ScratchDir& dir, double rms_dbfs) {
    test::run_shell("espeak-ng -w '" + dir.file("speech.wav") + "' '" + kSentence + "' && sox -D '" +
                    dir.file("speech.wav") + "' -r 10240 -c 1 -e floating-point -b 32 '" + dir.file("speech10k.wav") +
                    "'");
    std::vector<double> x = test::mono(dir.file("speech10k.wav"));
    const double g = 32768.0 * std::pow(10.0, rms_dbfs / 20.0) / test::rms(x);
    for (double& v : x) v *= g;
    return x;
}

struct Controlled {
    ProcessingState state;
    PlainControlView view;
    FilterModeControl control{state, view};
    Controlled() {
        view.attach(&control);
        control.start_up();
    }
};

// The input through the path as set by press (a preset), with or without the
// AGC: the output's first channel.
template <typename Press>
std::vector<double> filtered(const std::vector<double>& in, Press press, bool agc) {
    Controlled rig;
    press(rig.control);
    auto path = std::make_unique<FilterPath>(rig.state);
    path->stages.set_enabled(StageId::agc, agc);
    std::vector<double> out;
    std::vector<int16_t> block(2 * kBlockLength);
    for (size_t at = 0; at < in.size(); at += kBlockLength) {
        for (int32_t k = 0; k < kBlockLength; ++k) {
            const size_t i = at + static_cast<size_t>(k);
            path->filter_input[k] = i < in.size() ? static_cast<int32_t>(std::lround(std::clamp(in[i], -32768.0, 32767.0)))
                                                  : 0;
        }
        filter_block(*path, block.data());
        for (int32_t k = 0; k < kBlockLength; ++k) out.push_back(block[2 * k]);
    }
    return out;
}

// The peak of s in low..high Hz (a 1001-tap Kaiser band-pass, 90 dB) against
// the peak of s, from sample from on, in dB.
double band_peak_db(const std::vector<double>& s, double low, double high, size_t from) {
    constexpr int32_t kProbe = 1001;
    std::vector<double> h(kProbe);
    design_kaiser_bandpass(h.data(), kProbe, kaiser_beta(90.0), low, high);
    double band = 0.0;
    double whole = 0.0;
    for (size_t i = from; i < s.size(); ++i) {
        double y = 0.0;
        for (int32_t k = 0; k < kProbe; ++k) y += h[k] * s[i - k];
        band = std::max(band, std::abs(y));
        whole = std::max(whole, std::abs(s[i]));
    }
    return 20.0 * std::log10(band / whole);
}

TEST(AgcInThePath, AddsAtMost3DbAboveThePassBandOnSpeechAndMorse) {
    ScratchDir dir;
    struct Case {
        std::string name;
        std::vector<double> in;
        void (*press)(FilterModeControl&);
        double probe_low, probe_high;
    };
    const auto ssb2400 = [](FilterModeControl& c) { c.ssb_preset(2400); };
    const auto cw400 = [](FilterModeControl& c) { c.cw_preset(400); };  // at the start-up pitch, 600 Hz
    const std::string morse = "CQ TEST DE DL2XYZ DL2XYZ THE QUICK BROWN FOX 599 73 K";
    const Case cases[] = {
        // Speech RMS -50 and -30 dBFS; the key-down peak at -47 and -27 dBFS.
        {"speech -50 dBFS", speech(dir, -50.0), ssb2400, 3000, 4500},
        {"speech -30 dBFS", speech(dir, -30.0), ssb2400, 3000, 4500},
        {"Morse -47 dBFS", test::keyed(dir, morse, 20, 600, 32768.0 * std::pow(10.0, -47.0 / 20.0)), cw400, 1300, 2500},
        {"Morse -27 dBFS", test::keyed(dir, morse, 20, 600, 32768.0 * std::pow(10.0, -27.0 / 20.0)), cw400, 1300, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double alone = band_peak_db(filtered(c.in, c.press, false), c.probe_low, c.probe_high, 10240);
        const double agc = band_peak_db(filtered(c.in, c.press, true), c.probe_low, c.probe_high, 10240);
        EXPECT_LE(agc, alone + 3.0) << "band-pass alone " << alone << " dB, with the AGC " << agc << " dB";
    }
}

}  // namespace
}  // namespace vortane
