// SPDX-License-Identifier: GPL-3.0-or-later
// Speex noise reduction: less noise between tone bursts with the bursts kept,
// the strength, the delay for different call sizes and the headroom above 16
// bits.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/spectral_noise_reduction.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

// 800 Hz bursts of 0.3 s every 0.6 s in white noise.
Signal bursts_in_noise(int32_t n) {
    Signal s = white_noise(n, 1000.0, 5);
    const Signal t = tone(n, 800, 8000.0);
    for (int32_t i = 0; i < n; ++i)
        if (i % 6144 < 3072) s[i] += t[i];
    return s;
}

struct Figures {
    double noise_db;  // noise level between bursts, out against in
    double tone_db;   // tone level inside bursts, out against in
};

Figures measure(int32_t suppress_db, bool short_frames = false) {
    SpectralNoiseReduction nr2;
    nr2.set_suppress_db(suppress_db);
    nr2.set_short_frames(short_frames);
    nr2.set_enabled(true);
    const int32_t n = 6144 * 8;
    const Signal in = bursts_in_noise(n);
    const Signal out = run(nr2, in);
    const int32_t d = nr2.delay();
    // Fifth and sixth periods: the middle 2048 samples of a gap and of a burst.
    double noise = 0.0, tone_db = 0.0;
    for (int32_t p : {4, 5}) {
        const int32_t burst = p * 6144 + 512, gap = p * 6144 + 3072 + 512;
        noise += rms(out, gap + d, 2048) / rms(in, gap, 2048) / 2.0;
        tone_db += db(amplitude_at(out, burst + d, 2048, 800) / 8000.0) / 2.0;
    }
    return {db(noise), tone_db};
}

TEST(SpectralNoiseReduction, LowersNoiseBetweenBurstsAndKeepsTheBursts) {
    for (bool short_frames : {false, true}) {
        const Figures f = measure(SpectralNoiseReduction::kDefaultSuppressDb, short_frames);
        EXPECT_LT(f.noise_db, -10.0) << short_frames;
        EXPECT_GT(f.tone_db, -2.0) << short_frames;
    }
}

// In the CW modes the band around the pitch bypasses speex: a tone there comes
// out as it went in, even steady (which speex alone takes for noise) and from
// the first milliseconds of a burst, while the noise away from it still goes.
TEST(SpectralNoiseReduction, BandAroundThePitchPassesAsItCameIn) {
    struct Case {
        int32_t pitch;
        double steady_tone_db;  // a steady 800 Hz tone in noise after 6 s, out against in
    };
    for (const Case c : {Case{0, -8.0}, Case{800, 0.0}}) {
        const int32_t n = 6 * 10240;
        SpectralNoiseReduction nr2;
        nr2.set_enabled(true);
        nr2.set_pitch(c.pitch);
        const Signal noise = white_noise(n, 1000.0, 9);
        const Signal in = tone(n, 800, 3000.0) + noise;
        const Signal out = run(nr2, in);
        const int32_t d = nr2.delay();
        const double tone_db = db(amplitude_at(out, n - 10240, 10240 - d, 800) / 3000.0);
        if (c.pitch == 0) {
            EXPECT_LT(tone_db, c.steady_tone_db) << "speex alone takes a steady tone down";
        } else {
            EXPECT_NEAR(tone_db, c.steady_tone_db, 0.3);
        }
    }
    // Bursts at the pitch: the first 10 ms of each come out whole; the noise
    // between them still goes down.
    SpectralNoiseReduction nr2;
    nr2.set_enabled(true);
    nr2.set_pitch(800);
    const int32_t n = 6144 * 8;
    const Signal in = bursts_in_noise(n);
    const Signal out = run(nr2, in);
    const int32_t d = nr2.delay();
    for (int32_t p : {4, 5}) {
        EXPECT_NEAR(db(amplitude_at(out, p * 6144 + d, 1024, 800) / 8000.0), 0.0, 1.0) << p;
        const int32_t gap = p * 6144 + 3072 + 512;
        EXPECT_LT(db(rms(out, gap + d, 2048) / rms(in, gap, 2048)), -6.0) << p;
    }
}

// Behind a wide CW filter the band that bypasses speex widens with it: a
// steady tone 100 Hz off the pitch (which speex takes for noise) comes out
// nearly whole behind CW 800, and goes down behind CW 400.
TEST(SpectralNoiseReduction, BandAroundThePitchWidensWithTheCwWidth) {
    struct Case {
        int32_t cw_width;
        double min_db, max_db;  // the steady tone after 6 s, out against in
    };
    for (const Case c : {Case{400, -60.0, -4.0}, Case{800, -1.5, 0.5}}) {
        const int32_t n = 6 * 10240;
        SpectralNoiseReduction nr2;
        nr2.set_enabled(true);
        nr2.set_pitch(700, c.cw_width);
        const Signal in = tone(n, 800, 3000.0) + white_noise(n, 1000.0, 9);
        const Signal out = run(nr2, in);
        const double tone_db = db(amplitude_at(out, n - 10240, 10240 - nr2.delay(), 800) / 3000.0);
        EXPECT_GT(tone_db, c.min_db) << "CW " << c.cw_width;
        EXPECT_LT(tone_db, c.max_db) << "CW " << c.cw_width;
    }
    EXPECT_EQ(SpectralNoiseReduction::pitch_band_hz(0), SpectralNoiseReduction::kPitchBandHz);
    EXPECT_EQ(SpectralNoiseReduction::pitch_band_hz(400), SpectralNoiseReduction::kPitchBandHz);
}

TEST(SpectralNoiseReduction, StrongerSuppressionTakesMoreNoise) {
    EXPECT_LT(measure(30).noise_db, measure(10).noise_db - 5.0);
}

// The lag at which out matches in best, once the lead has stopped growing.
int32_t measured_delay(const Signal& in, const Signal& out) {
    int32_t best = -1;
    double best_c = 0.0;
    for (int32_t lag = 0; lag < 400; ++lag) {
        double c = 0.0;
        for (int32_t i = 20480; i < 28000; ++i) c += out[i + lag] * in[i];
        if (c > best_c) best_c = c, best = lag;
    }
    return best;
}

TEST(SpectralNoiseReduction, DelayIsOneFrameForWholeFramesAndBelowTwoOtherwise) {
    struct Case {
        int32_t block, delay;
        bool short_frames = false;
    };
    for (const Case c : {Case{1024, 128}, Case{128, 128}, Case{256, 128}, Case{100, 255}, Case{1, 255},
                         Case{1000, 255}, Case{128, 64, true}, Case{8, 127, true}, Case{100, 127, true}}) {
        SCOPED_TRACE(c.short_frames ? "short frames" : "frames of 128");
        SpectralNoiseReduction nr2;
        nr2.set_short_frames(c.short_frames);
        nr2.set_enabled(true);
        // Speech-like sound well above a little noise: one clear correlation peak.
        const Signal in = speech_like(30720, 8000.0) + white_noise(30720, 50.0, 9);
        const Signal out = run(nr2, in, c.block);
        EXPECT_EQ(nr2.delay(), c.delay) << c.block;
        EXPECT_EQ(nr2.delay(DelayPoint{1000, c.block, false}), c.delay) << c.block;
        EXPECT_EQ(measured_delay(in, out), c.delay) << c.block;
    }
}

// Switched while running, the frame changes at a frame boundary with the
// stage's restart: the delay follows, with no click at the change.
TEST(SpectralNoiseReduction, TheFrameLengthChangesWhileRunning) {
    SpectralNoiseReduction nr2;
    nr2.set_enabled(true);
    const Signal in = speech_like(30720, 8000.0) + white_noise(30720, 50.0, 9);
    Signal out = in;
    for (int32_t at = 0; at < 30720; at += 128) {
        if (at == 10240) nr2.set_short_frames(true);
        nr2.process(out.data() + at, 128);
    }
    EXPECT_EQ(nr2.delay(), 64);
    EXPECT_EQ(measured_delay(in, out), 64);
    // Around the change no step is larger than the input's largest.
    EXPECT_LE(largest_step(out, 9000, 3000), largest_step(in, 0, 30720));
}

TEST(SpectralNoiseReduction, SignalsBeyondSixteenBitsComeOutAsInRange) {
    // The narrow CW gain puts signals up to five times the 16-bit range. The
    // same sound eight times louder must come out eight times louder, not
    // clipped. (Speech-like sound: speex takes a steady tone for noise.)
    const Signal quiet = speech_like(20480, 12000.0) + white_noise(20480, 300.0, 4);
    Signal loud = quiet;
    for (double& x : loud) x *= 8.0;
    ASSERT_GT(*std::max_element(loud.begin(), loud.end()), 4.5 * 32768.0);
    SpectralNoiseReduction a, b;
    a.set_enabled(true);
    b.set_enabled(true);
    const Signal out_quiet = run(a, quiet);
    const Signal out_loud = run(b, loud);
    Signal difference(20480);
    for (int32_t i = 0; i < 20480; ++i) difference[i] = out_loud[i] - 8.0 * out_quiet[i];
    EXPECT_LT(db(rms(difference, 10240, 10240) / rms(out_loud, 10240, 10240)), -30.0);
    EXPECT_GT(*std::max_element(out_loud.begin(), out_loud.end()), 4.0 * 32768.0);
}

}  // namespace
}  // namespace vortane
