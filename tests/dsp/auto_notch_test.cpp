// SPDX-License-Identifier: GPL-3.0-or-later
// Auto notch: how deep a steady carrier goes within half a second, alone and
// under speech-like sound, following a carrier that moves, and what it leaves
// of the speech-like sound itself.
#include <gtest/gtest.h>

#include "dsp/auto_notch.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

TEST(AutoNotch, SteadyCarrierIsDownAfterHalfASecond) {
    struct Case {
        double hz, amplitude;
        bool speech;  // under speech-like harmonics
    };
    for (const Case c : {Case{400, 20000, false}, Case{1000, 3000, false}, Case{2700, 8000, false},
                         Case{1500, 8000, false}, Case{1230, 4000, true}, Case{770, 8000, true}}) {
        AutoNotch a;
        a.set_enabled(true);
        Signal in = tone(10240, c.hz, c.amplitude);
        if (c.speech) in = in + speech_like(10240, 8000.0);
        const Signal out = run(a, in);
        // Over 0.5 .. 1 s: long enough that the speech-like harmonics gliding
        // through the carrier's frequency average out of the measurement.
        // Under speech the weights jitter with the speech, which limits the
        // depth (about 23 dB for a carrier 7 dB below the speech, 29 dB at equal
        // power); alone the carrier goes by more than 45 dB.
        EXPECT_LT(db(amplitude_at(out, 5120, 5120, c.hz) / c.amplitude), c.speech ? -20.0 : -30.0) << c.hz;
    }
}

TEST(AutoNotch, FollowsACarrierThatMoves) {
    AutoNotch a;
    a.set_enabled(true);
    // 1000 Hz for one second, then 1300 Hz (phase continuous does not matter).
    Signal in = tone(20480, 1000, 8000.0);
    const Signal moved = tone(10240, 1300, 8000.0, 10240);
    std::copy(moved.begin(), moved.end(), in.begin() + 10240);
    const Signal out = run(a, in);
    EXPECT_LT(db(amplitude_at(out, 10240 + 5120, 1024, 1300) / 8000.0), -30.0);
}

TEST(AutoNotch, SpeechLikeSoundPassesWithLittleLoss) {
    AutoNotch a;
    a.set_enabled(true);
    const Signal in = speech_like(30720, 8000.0);
    const Signal out = run(a, in);
    EXPECT_GT(db(rms(out, 10240, 20480) / rms(in, 10240, 20480)), -1.5);
}

}  // namespace
}  // namespace vortane
