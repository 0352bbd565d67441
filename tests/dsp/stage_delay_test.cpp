// SPDX-License-Identifier: GPL-3.0-or-later
// The delay each stage reports against the delay measured on a signal: the
// centre of a tone burst's energy (its group delay) for every stage that
// keeps a burst's shape, the phase of a steady tone for the AGC (which
// reshapes a burst but delays a steady tone exactly), each for the call size
// given, through the chain as the path runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "dsp/stage_chain.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

constexpr int32_t kLength = 3 * 8192;
constexpr double kBurstCentre = 12288.0;
constexpr double kBurstWidth = 300.0;  // samples (sigma): a few hertz wide

Signal burst(double hz, double amplitude) {
    Signal s(kLength);
    for (int32_t i = 0; i < kLength; ++i) {
        const double t = (i - kBurstCentre) / kBurstWidth;
        s[i] = amplitude * std::exp(-0.5 * t * t) * std::sin(2 * kPi * hz * i / kRate);
    }
    return s;
}

double energy_centre(const Signal& s) {
    double sum = 0.0, weighted = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        sum += s[i] * s[i];
        weighted += static_cast<double>(i) * s[i] * s[i];
    }
    return weighted / sum;
}

// Phase lag of out behind in at hz over the last half, as a delay in samples
// (within half a period).
double phase_delay(const Signal& in, const Signal& out, double hz) {
    std::complex<double> a = 0.0, b = 0.0;
    for (size_t i = in.size() / 2; i < in.size(); ++i) {
        const std::complex<double> e = std::polar(1.0, -2 * kPi * hz * static_cast<double>(i) / kRate);
        a += in[i] * e;
        b += out[i] * e;
    }
    return -std::arg(b / a) / (2 * kPi * hz / kRate);
}

// The chain's whole mono path (input stage, stages after the band-pass), or
// the left channel of the stereo stage, in calls of `block`.
Signal run_chain(StageChain& chain, Signal s, int32_t block, bool cw) {
    Signal left(block), right(block);
    for (size_t i = 0; i < s.size(); i += block) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, s.size() - i));
        double* x = s.data() + i;
        chain.set_cw_mode(cw);
        if (chain.input_active()) chain.process_input(x, n);
        if (chain.any_active()) chain.process(x, n);
        if (chain.stereo_active()) {
            chain.process_stereo(x, left.data(), right.data(), n);
            std::copy(left.begin(), left.begin() + n, x);
        }
    }
    return s;
}

enum class Probe { burst, steady_tone };

struct DelayCase {
    std::string name;
    StageId id;
    bool cw;
    double hz;
    int32_t block;
    Probe probe = Probe::burst;
    std::function<void(StageChain&)> setup = [](StageChain&) {};
    Signal background = {};  // sound under the burst (and measured without it)
};

std::vector<DelayCase> delay_cases() {
    const int32_t notch_at[] = {650};
    return {
        {"blanker", StageId::nb, false, 1000, 1024},
        {"notch 50 Hz away", StageId::notch, false, 600, 1024, Probe::burst,
         [notch_at](StageChain& c) { c.manual_notches().set_notches(notch_at, 1); }},
        {"auto notch on a carrier 100 Hz away", StageId::auto_notch, false, 900, 1024, Probe::burst, {},
         tone(kLength, 1000, 10000)},
        {"nr2 SSB, blocks of 1024", StageId::nr2, false, 1350, 1024},
        {"nr2 SSB, blocks of 128", StageId::nr2, false, 1350, 128},
        {"nr2 SSB, blocks of 8", StageId::nr2, false, 1350, 8},
        {"nr2 short frames, blocks of 128", StageId::nr2, false, 1350, 128, Probe::burst,
         [](StageChain& c) { c.nr2().set_short_frames(true); }},
        {"nr2 short frames, blocks of 8", StageId::nr2, false, 1350, 8, Probe::burst,
         [](StageChain& c) { c.nr2().set_short_frames(true); }},
        {"nr2 CW, blocks of 100", StageId::nr2, true, 600, 100, Probe::burst,
         [](StageChain& c) { c.nr2().set_pitch(600, 400); }},
        {"apf at its centre", StageId::apf, true, 600, 128, Probe::burst,
         [](StageChain& c) { c.apf().set_centre(600); }},
        {"apf 40 Hz off", StageId::apf, true, 640, 128, Probe::burst,
         [](StageChain& c) { c.apf().set_centre(600); }},
        {"agc", StageId::agc, true, 100, 128, Probe::steady_tone},
        {"binaural", StageId::binaural, true, 600, 1024},
    };
}

TEST(StageDelay, ReportedDelayIsTheMeasuredOne) {
    for (const DelayCase& c : delay_cases()) {
        SCOPED_TRACE(c.name);
        StageChain chain;
        if (c.setup) c.setup(chain);
        chain.set_enabled(c.id, true);
        const DelayPoint at{c.hz, c.block, c.cw};
        double measured = 0.0;
        if (c.probe == Probe::steady_tone) {
            const Signal in = tone(kLength, c.hz, 3000);
            measured = phase_delay(in, run_chain(chain, in, c.block, c.cw), c.hz);
        } else {
            const Signal in = burst(c.hz, 3000);
            Signal out = run_chain(chain, c.background.empty() ? in : in + c.background, c.block, c.cw);
            if (!c.background.empty()) {
                StageChain quiet;
                if (c.setup) c.setup(quiet);
                quiet.set_enabled(c.id, true);
                const Signal under = run_chain(quiet, c.background, c.block, c.cw);
                for (size_t i = 0; i < out.size(); ++i) out[i] -= under[i];
            }
            measured = energy_centre(out) - energy_centre(in);
        }
        const double reported = chain.delay(at);  // the stage's state after the run (the notches found)
        EXPECT_NEAR(reported, measured, 1.0) << "reported " << reported << ", measured " << measured;
        // Off, a stage adds nothing.
        chain.set_enabled(c.id, false);
        EXPECT_EQ(chain.delay(at), 0.0);
    }
}

TEST(StageDelay, ApfCountsOnlyInCw) {
    StageChain chain;
    chain.set_enabled(StageId::apf, true);
    EXPECT_GT(chain.delay(DelayPoint{600, 1024, true}), 5.0);
    EXPECT_EQ(chain.delay(DelayPoint{600, 1024, false}), 0.0);
}

TEST(StageDelay, DelaysOfStagesAdd) {
    StageChain chain;
    chain.set_enabled(StageId::nb, true);
    chain.set_enabled(StageId::nr2, true);
    chain.set_enabled(StageId::binaural, true);
    const DelayPoint at{1350, 8, false};
    const Signal in = burst(at.hz, 3000);
    const double measured = energy_centre(run_chain(chain, in, at.block, at.cw)) - energy_centre(in);
    EXPECT_NEAR(chain.delay(at), measured, 1.0);
    EXPECT_DOUBLE_EQ(chain.delay(at), NoiseBlanker::kLookAhead + 255 + BinauralOutput::kDelay);
}

}  // namespace
}  // namespace vortane
