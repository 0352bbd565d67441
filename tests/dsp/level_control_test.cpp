// SPDX-License-Identifier: GPL-3.0-or-later
// The level stage: the AGC brings any level to its own, follows fading, holds
// its gain through the gaps of Morse, keeps noise alone below its level; the
// limiter keeps every sample under the ceiling; the volume is a plain gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/kaiser_design.h"
#include "dsp/level_control.h"
#include "tests/dsp/stage_signals.h"

namespace vortane {
namespace {

using namespace test;

double peak(const Signal& s, int32_t from, int32_t to) {
    double m = 0.0;
    for (int32_t i = from; i < to; ++i) m = std::max(m, std::abs(s[i]));
    return m;
}

TEST(LevelControl, AgcBringsEveryLevelToItsOwnWithoutOvershoot) {
    // -60 dBFS up to 23 dB above full scale (x5 narrow CW plus the APF).
    for (double dbfs : {-60.0, -40.0, -20.0, -6.0, 0.0, 14.0, 23.0}) {
        const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0);
        LevelControl level;
        level.set_agc(true);
        const Signal out = run(level, tone(20480, 700, amplitude));
        // The detector's ripple at twice the tone's frequency is all that
        // moves the level off its own.
        EXPECT_NEAR(db(peak(out, 10240, 20480) / LevelControl::kAgcLevel), 0.0, 0.3) << dbfs;
        // The start fades from unity gain into the AGC's, and the detector
        // rises over a few milliseconds: the peak path holds what comes
        // meanwhile, the limiter anything above its ceiling.
        EXPECT_LE(peak(out, 0, 20480), LevelControl::kCeiling) << dbfs;
        EXPECT_LE(peak(out, 200, 20480), LevelControl::kAgcPeakLimit * (1 + 1e-12)) << dbfs;
        EXPECT_LE(peak(out, 1024, 20480), LevelControl::kAgcLevel * 1.05) << dbfs;
    }
}

TEST(LevelControl, AgcHoldsItsGainThroughTheGapsAndDecaysAfterTheHang) {
    // Weak noise, then a loud key-down, then noise alone: first for the hang
    // (the gaps between elements, letters and words), then on.
    const int32_t n = 40960;
    Signal in = white_noise(n, 30.0, 12);
    const Signal t = tone(n, 700, 20000.0);
    for (int32_t i = 5120; i < 7168; ++i) in[i] += t[i];
    LevelControl level;
    level.set_agc(true);
    const Signal out = run(level, in);
    // The onset after the quiet: no more than the peak path lets through, and
    // at the AGC's level within 25 ms (five of the detector's time constants).
    EXPECT_LE(peak(out, 5120, 5200), LevelControl::kAgcPeakLimit * (1 + 1e-12));
    EXPECT_NEAR(db(peak(out, 5120 + 256, 7168) / LevelControl::kAgcLevel), 0.0, 0.3);
    const double gain_in_element = LevelControl::kAgcLevel / 20000.0;
    // The noise in a word gap (420 ms at 20 WPM) keeps the element's gain.
    const int32_t gap = static_cast<int32_t>(0.42 * kRate);
    EXPECT_NEAR(db(rms(out, 7200, gap) / rms(in, 7200, gap)), db(gain_in_element), 1.0);
    // After the hang the gain recovers at the decay rate (the noise stays
    // below the AGC's level): measured over 0.4 s.
    auto gain_db_at = [&](double seconds) {
        const int32_t at = 7168 + static_cast<int32_t>(seconds * kRate);
        return db(rms(out, at, 256) / rms(in, at, 256));
    };
    const double t1 = LevelControl::kHangSeconds + 0.2;
    EXPECT_NEAR((gain_db_at(t1 + 0.4) - gain_db_at(t1)) / 0.4, LevelControl::kDecayDbPerSecond, 1.5);
}

TEST(LevelControl, FollowsFadingOf20DbAt0_2Hz) {
    // QSB: the tone's level moves 20 dB (peak to trough) at 0.2 Hz; after the
    // first second the output lags a fall by at most the follow time times
    // the steepest slope (12.6 dB/s), and rises above the AGC's level by no
    // more than the detector's ripple.
    const double lag_db = LevelControl::kFollowSeconds * 20.0 / 2 * 2 * kPi * 0.2;
    const int32_t n = 10 * 10240;
    Signal in(n);
    for (int32_t i = 0; i < n; ++i) {
        const double fade_db = -10.0 + 10.0 * std::cos(2 * kPi * 0.2 * i / kRate);
        in[i] = 3000.0 * std::pow(10.0, fade_db / 20.0) * std::sin(2 * kPi * 700 * i / kRate);
    }
    LevelControl level;
    level.set_agc(true);
    const Signal out = run(level, in);
    for (int32_t from = 10240; from + 512 <= n; from += 512) {
        const double level = db(peak(out, from, from + 512) / LevelControl::kAgcLevel);
        EXPECT_LE(level, 0.3) << from;
        EXPECT_GE(level, -lag_db - 0.3) << from;
    }
}

// White noise through a two-pole resonator at 700 Hz, about `width` Hz wide:
// noise as a CW band-pass passes it.
Signal narrow_noise(int32_t n, double width, double sigma, uint32_t seed) {
    const Signal w = white_noise(n, sigma, seed);
    const double r = std::exp(-kPi * width / kRate);
    const double c = 2 * r * std::cos(2 * kPi * 700 / kRate);
    Signal s(n);
    double y1 = 0.0, y2 = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        s[i] = w[i] + c * y1 - r * r * y2;
        y2 = y1;
        y1 = s[i];
    }
    return s;
}

double mean_magnitude(const Signal& s, int32_t from, int32_t to) {
    double sum = 0.0;
    for (int32_t i = from; i < to; ++i) sum += std::abs(s[i]);
    return sum / (to - from);
}

TEST(LevelControl, NoiseAloneStaysBelowTheAgcLevelWhateverItsLevel) {
    // Band-pass noise with no signal in it (the trough of a fade, or no one
    // keying) is held a fixed distance below the AGC's level, the same at
    // -50 and -15 dBFS and for narrow and wide CW; following it as a signal
    // would bring it up to the level.
    struct Case {
        double width;
        double dbfs;
    };
    for (const Case& c : {Case{400, -50}, Case{400, -15}, Case{100, -50}, Case{100, -15}}) {
        const int32_t n = 6 * 10240;
        Signal in = narrow_noise(n, c.width, 1.0, 21);
        const double scale = 32768.0 * std::pow(10.0, c.dbfs / 20.0) / rms(in, 10240, n - 10240);
        for (double& x : in) x *= scale;
        LevelControl level;
        level.set_agc(true);
        const Signal out = run(level, in);
        const double out_db = db(mean_magnitude(out, 2 * 10240, n) / LevelControl::kAgcMean);
        EXPECT_LE(out_db, -6.0) << c.width << " Hz " << c.dbfs;
        EXPECT_GE(out_db, -20.0) << c.width << " Hz " << c.dbfs;
    }
}

TEST(LevelControl, TheNoiseCapFollowsTheCwWidth) {
    // Behind a narrow CW band-pass the noise wanders as slowly as dits do
    // and is held further below the level, behind a wide one less far. The
    // same noise comes out lower (or higher) than with no width set (the
    // voice modes, a cap of 3) by the ratio of the caps.
    struct Case {
        int32_t cw_width;
        double cap;
    };
    for (const Case& c : {Case{25, 6.0}, Case{50, 6.0}, Case{100, 5.0}, Case{200, 4.0}, Case{400, 3.0},
                          Case{566, 2.75}, Case{800, 2.5}, Case{2000, 2.5}}) {
        const int32_t n = 6 * 10240;
        const Signal in = narrow_noise(n, 100, 300.0, 8);
        auto level_db = [&](int32_t width) {
            LevelControl level;
            level.set_agc(true);
            level.set_cw_width_hz(width);
            return db(mean_magnitude(run(level, in), 2 * 10240, n) / LevelControl::kAgcMean);
        };
        EXPECT_NEAR(level_db(0) - level_db(c.cw_width), 20.0 * std::log10(c.cap / 3.0), 0.3) << c.cw_width << " Hz";
    }
}

TEST(LevelControl, SteadyToneInNoiseComesOutAtTheAgcLevel) {
    // A carrier without gaps has its floor at its own level: the noise cap
    // must not take it for noise, with or without noise 20 dB down.
    for (double noise_db : {-200.0, -20.0}) {
        const int32_t n = 4 * 10240;
        const double amplitude = 1000.0;
        Signal in = tone(n, 700, amplitude);
        const Signal noise = narrow_noise(n, 400, 1.0, 5);
        const double scale = amplitude / std::sqrt(2.0) * std::pow(10.0, noise_db / 20.0) / rms(noise, 0, n);
        for (int32_t i = 0; i < n; ++i) in[i] += scale * noise[i];
        LevelControl level;
        level.set_agc(true);
        const Signal out = run(level, in);
        EXPECT_NEAR(db(mean_magnitude(out, 10240, n) / LevelControl::kAgcMean), 0.0, 0.5) << noise_db;
    }
}

TEST(LevelControl, VolumeIsAGainAndTheLimiterKeepsEverySampleUnderTheCeiling) {
    struct Case {
        int32_t volume_db;
        double amplitude;
    };
    for (const Case& c : {Case{-6, 10000.0}, Case{-40, 30000.0}, Case{6, 8000.0}, Case{20, 30000.0},
                          Case{0, 150000.0}}) {
        LevelControl level;
        level.set_volume_db(c.volume_db);
        const Signal in = tone(20480, 700, c.amplitude);
        const Signal out = run(level, in);
        const double expected = std::min(c.amplitude * std::pow(10.0, c.volume_db / 20.0), LevelControl::kCeiling);
        EXPECT_NEAR(peak(out, 10240, 20480), expected, expected * 1e-6) << c.volume_db << " " << c.amplitude;
        EXPECT_LE(peak(out, 0, 20480), LevelControl::kCeiling) << c.volume_db;
    }
}

TEST(LevelControl, ComesToRestWhenNothingIsAsked) {
    LevelControl level;
    level.set_agc(true);
    level.set_volume_db(10);
    Signal s = tone(4096, 700, 1000.0);
    run(level, s);
    EXPECT_FALSE(level.at_rest());
    level.set_agc(false);
    level.set_volume_db(0);
    run(level, tone(20480, 700, 1000.0));
    EXPECT_TRUE(level.at_rest());
    const Signal in = tone(1024, 700, 1000.0);
    EXPECT_EQ(run(level, in), in);
}

// Out-of-band sound: the gain's movements must not spread the band-passed
// signal beyond its band. Measured as the peak in a band well outside the
// pass band (a 1001-tap Kaiser band-pass, 90 dB), relative to the peak of
// the whole signal, with the AGC and with the band-pass alone.
Signal fir(const Signal& x, const double* h, int32_t n) {
    Signal y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (int32_t k = 0; k < n && k <= static_cast<int32_t>(i); ++k) s += h[k] * x[i - k];
        y[i] = s;
    }
    return y;
}

double out_of_band_db(const Signal& s, double f1, double f2, int32_t from) {
    std::vector<double> probe(1001);
    design_kaiser_bandpass(probe.data(), 1001, kaiser_beta(90.0), f1, f2);
    const Signal o = fir(s, probe.data(), 1001);
    const int32_t n = static_cast<int32_t>(s.size());
    return db(peak(o, from, n) / peak(s, from, n));
}

TEST(LevelControl, AddsNothingAboveThePassBand) {
    struct Case {
        const char* name;
        Signal in;
        double low, high;              // the band-pass
        double probe_low, probe_high;  // the band measured
        int32_t cw_width;
    };
    // Keyed CW at 20 WPM, hard keying, weak and in noise or strong; voiced
    // speech with syllables behind SSB 2400.
    auto keyed = [](double amplitude, double noise) {
        Signal s = white_noise(61440, noise, 5);
        const Signal t = tone(61440, 600, amplitude);
        for (int32_t i = 2048; i < 61440; ++i) {
            if ((i / 614) % 2 == 0) s[i] += t[i];
        }
        return s;
    };
    const Case cases[] = {
        {"CW 400 strong", keyed(3000.0, 0.0), 400, 800, 1100, 2500, 400},
        {"CW 400 weak in noise", keyed(300.0, 20.0), 400, 800, 1100, 2500, 400},
        {"SSB 2400 speech", speech_like(30720, 8000.0), 300, 2400, 3000, 4500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> taps(kFilterLength);
        design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, c.low, c.high);
        const Signal band = fir(c.in, taps.data(), kFilterLength);
        LevelControl level;
        level.set_agc(true);
        level.set_cw_width_hz(c.cw_width);
        const Signal out = run(level, band, 128);
        const int32_t from = 10240;  // past the stage's start
        const double alone = out_of_band_db(band, c.probe_low, c.probe_high, from);
        const double with_agc = out_of_band_db(out, c.probe_low, c.probe_high, from);
        // The old per-sample peak path and limiter left -29 dB (CW) here.
        // Keying without any rise time is the hardest case (4.4 dB above);
        // tests/tools/agc_band_test holds 3 dB on generated speech and Morse.
        EXPECT_LE(with_agc, alone + 5.0) << "band-pass alone " << alone << " dB, with the AGC " << with_agc << " dB";
    }
}

// The first sound after digital silence: the gain does not sit at its
// highest there and then fall by tens of dB within the look-ahead (which
// sharpened the first edge and lifted the first weak sound, a fricative, to
// the full level: 35 to 50 dB more above the band than later).
TEST(LevelControl, TheFirstSoundAfterSilenceAddsNothingAboveThePassBand) {
    struct Case {
        const char* name;
        Signal sound;
        double low, high, probe_low, probe_high;
        int32_t cw_width;
    };
    auto keyed = [](double amplitude) {
        const Signal t = tone(20480 + 10240, 600, amplitude);
        Signal s(t.size(), 0.0);
        for (size_t i = 0; i < t.size(); ++i) {
            if ((i / 614) % 2 == 0) s[i] = t[i];
        }
        return s;
    };
    // A weaker start (10 dB down for 0.1 s) before the loud part, as a
    // fricative before a vowel.
    Signal speech = speech_like(20480 + 10240, 8000.0);
    for (int32_t i = 0; i < 1024; ++i) speech[i] *= 0.3;
    const Case cases[] = {
        {"CW 400, -47 dBFS", keyed(150.0), 400, 800, 1100, 2500, 400},
        {"CW 400, -17 dBFS", keyed(4500.0), 400, 800, 1100, 2500, 400},
        {"SSB 2400 speech", speech, 300, 2400, 3000, 4500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t onset = 5120;
        Signal in(onset, 0.0);
        in.insert(in.end(), c.sound.begin(), c.sound.end());
        std::vector<double> taps(kFilterLength);
        design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, c.low, c.high);
        const Signal band = fir(in, taps.data(), kFilterLength);
        LevelControl level;
        level.set_agc(true);
        level.set_cw_width_hz(c.cw_width);
        const Signal out = run(level, band, 128);
        // The first 0.3 s of sound against what the running stage leaves
        // (from 1 s on), each against its own peak.
        const Signal first(out.begin(), out.begin() + onset + 3072);
        const double start = out_of_band_db(first, c.probe_low, c.probe_high, onset - 512);
        const double running = out_of_band_db(out, c.probe_low, c.probe_high, onset + 10240);
        EXPECT_LE(start, running + 3.0) << "first 0.3 s " << start << " dB, from 1 s on " << running << " dB";
    }
}

}  // namespace
}  // namespace vortane
