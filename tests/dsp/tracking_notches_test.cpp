// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking notches: carriers found and taken deep within half a second, alone,
// under speech-like sound and in noise; a drifting carrier followed; two at
// once; the CW pitch kept; nothing touched where there is no carrier; a
// carrier that stops lets the signal through unchanged again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/tracking_notches.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// A tone whose frequency moves linearly from hz at `rate` Hz per second.
Signal glide(int32_t n, double hz, double rate, double amplitude) {
    Signal s(n);
    double phase = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        s[i] = amplitude * std::sin(phase);
        phase += 2 * kPi * (hz + rate * i / kRate) / kRate;
    }
    return s;
}

Signal scaled(Signal s, double factor) {
    for (double& x : s) x *= factor;
    return s;
}

// The notch centres in place, sorted, without the empty ones.
std::vector<int32_t> marks(const TrackingNotches& t) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < TrackingNotches::kMaxNotches; ++i) {
        if (t.notch_hz(i) != 0) v.push_back(t.notch_hz(i));
    }
    std::sort(v.begin(), v.end());
    return v;
}

TEST(TrackingNotches, SteadyCarrierIsFoundAndTakenDeepWithinHalfASecond) {
    struct Case {
        const char* what;
        double hz, amplitude;
        Signal other;  // what the carrier comes with
    };
    const int32_t n = 2 * 10240;
    const Case cases[] = {
        {"alone", 1000, 3000, Signal(n)},
        {"alone, between bins", 1234.5, 20000, Signal(n)},
        // The speech-like sound's harmonics sweep across the carrier several
        // times a second (much more than a voice does).
        {"under speech", 770, 4000, speech_like(n, 8000.0)},
        {"under louder speech", 1230, 2000, speech_like(n, 8000.0)},
        {"in white noise", 2700, 2000, white_noise(n, 300.0, 3)},
    };
    for (const Case& c : cases) {
        // The carrier left in the output, apart from what comes with it: half
        // the difference of the outputs for the carrier added and subtracted.
        TrackingNotches plus, minus;
        const Signal carrier = tone(n, c.hz, c.amplitude);
        const Signal out = run(plus, c.other + carrier);
        Signal left = run(minus, c.other + scaled(carrier, -1.0));
        for (int32_t i = 0; i < n; ++i) left[i] = 0.5 * (out[i] - left[i]);
        // From 0.5 s on.
        EXPECT_LT(db(rms(left, 5120, n - 5120) / rms(carrier, 5120, n - 5120)), -40.0) << c.what;
        ASSERT_EQ(marks(plus).size(), 1u) << c.what;
        EXPECT_NEAR(marks(plus)[0], c.hz, 1.0) << c.what;
    }
}

TEST(TrackingNotches, FollowsACarrierDriftingAtFiftyHertzPerSecond) {
    for (const double rate : {50.0, -50.0}) {
        TrackingNotches t;
        const Signal in = glide(4 * 10240, 1000, rate, 8000.0);
        const Signal out = run(t, in, 128);
        // From 1 s on the carrier is 50 dB down or more all the way (the notch
        // runs ahead of the analysis along the drift; without that, 33 dB).
        for (int32_t from = 10240; from < 4 * 10240; from += 5120) {
            EXPECT_LT(db(rms(out, from, 5120) / rms(in, from, 5120)), -50.0) << rate << " Hz/s at " << from;
        }
        ASSERT_EQ(marks(t).size(), 1u);
        EXPECT_NEAR(marks(t)[0], 1000 + 4 * rate, 3.0);
    }
}

TEST(TrackingNotches, TwoCarriersAtOnceUnderSpeech) {
    TrackingNotches t;
    const int32_t n = 2 * 10240;
    const Signal speech = speech_like(n, 6000.0);
    TrackingNotches minus;
    const Signal carriers = tone(n, 640, 5000.0) + tone(n, 1910, 5000.0);
    const Signal out = run(t, speech + carriers);
    Signal left = run(minus, speech + scaled(carriers, -1.0));
    for (int32_t i = 0; i < n; ++i) left[i] = 0.5 * (out[i] - left[i]);
    for (const double hz : {640.0, 1910.0}) {
        EXPECT_LT(db(amplitude_at(left, 5120, 10240, hz) / 5000.0), -30.0) << hz;
    }
    EXPECT_EQ(marks(t), (std::vector<int32_t>{640, 1910}));
}

TEST(TrackingNotches, KeepsTheCwPitchAndTakesOtherCarriers) {
    // A CW signal keyed down for two seconds at the pitch, a carrier just
    // inside the guard and one outside it.
    TrackingNotches t;
    t.set_guard(700);
    const int32_t n = 2 * 10240;
    const Signal in = tone(n, 700, 8000.0) + tone(n, 770, 3000.0) + tone(n, 1000, 3000.0);
    const Signal out = run(t, in);
    EXPECT_NEAR(db(amplitude_at(out, 10240, 10240, 700) / 8000.0), 0.0, 0.5);
    EXPECT_NEAR(db(amplitude_at(out, 10240, 10240, 770) / 3000.0), 0.0, 1.0);
    EXPECT_LT(db(amplitude_at(out, 10240, 10240, 1000) / 3000.0), -40.0);
    EXPECT_EQ(marks(t), std::vector<int32_t>{1000});

    // The pitch moves onto the notched carrier: the notch goes.
    t.set_guard(1000);
    const Signal later = run(t, tone(n, 700, 8000.0, n) + tone(n, 770, 3000.0, n) + tone(n, 1000, 3000.0, n));
    EXPECT_NEAR(db(amplitude_at(later, 10240, 10240, 1000) / 3000.0), 0.0, 0.5);
    // The old pitch is an ordinary carrier now.
    EXPECT_LT(db(amplitude_at(later, 10240, 10240, 700) / 8000.0), -40.0);
}

TEST(TrackingNotches, LeavesSoundWithoutCarriersExactlyAsItIs) {
    struct Case {
        const char* what;
        Signal in;
    };
    const int32_t n = 5 * 10240;
    const Case cases[] = {
        {"speech-like", speech_like(n, 8000.0)},
        {"white noise", white_noise(n, 3000.0, 7)},
        {"speech-like in noise", speech_like(n, 8000.0) + white_noise(n, 1000.0, 8)},
        {"silence", Signal(n)},
    };
    for (const Case& c : cases) {
        TrackingNotches t;
        t.set_guard(c.what[0] == 'w' ? 700 : 0);
        Signal out = c.in;
        for (int32_t i = 0; i < n; i += 512) {
            t.process(out.data() + i, 512);
            ASSERT_TRUE(marks(t).empty()) << c.what << " at " << i;
        }
        EXPECT_EQ(out, c.in) << c.what;
    }
}

TEST(TrackingNotches, NotchComesAndGoesWithoutAClick) {
    // A carrier for 1.5 s, then speech-like sound alone: the onset of the
    // notch never overshoots, and once the carrier has gone for half a
    // second the notch is gone and the sound passes unchanged.
    TrackingNotches t;
    const int32_t n = 3 * 10240;
    Signal in = speech_like(n, 2000.0);
    const Signal carrier = tone(15360, 1500, 10000.0);
    for (int32_t i = 0; i < 15360; ++i) in[i] += carrier[i];
    const Signal out = run(t, in, 256);
    double peak_in = 0.0, peak_out = 0.0;
    for (int32_t i = 0; i < 15360; ++i) {
        peak_in = std::max(peak_in, std::abs(in[i]));
        peak_out = std::max(peak_out, std::abs(out[i]));
    }
    EXPECT_LT(peak_out, peak_in * 1.02);
    EXPECT_TRUE(marks(t).empty());
    EXPECT_TRUE(std::equal(out.begin() + 2 * 10240 + 5120, out.end(), in.begin() + 2 * 10240 + 5120));
}

TEST(TrackingNotches, ResetForgetsEverything) {
    TrackingNotches t;
    run(t, tone(10240, 900, 5000.0));
    ASSERT_EQ(marks(t), std::vector<int32_t>{900});
    t.reset();
    EXPECT_TRUE(marks(t).empty());
    const Signal in = tone(1024, 900, 5000.0);
    EXPECT_EQ(run(t, in), in);
}

}  // namespace
}  // namespace vortane
