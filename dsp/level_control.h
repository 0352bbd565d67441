// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The level stage at the end of the chain: AGC, volume and limiter.
//
// AGC (receiver style), regulating the mean level: a detector (the magnitude
// smoothed over kDetectorSeconds) feeds an envelope with instant attack. While
// the detector stays above kPresence of the envelope (an element, or a fading
// signal) the envelope follows it down within kFollowSeconds, and the hang
// restarts; below that (the gaps between elements, letters and words: 420 ms
// at 20 WPM) the envelope holds for kHangSeconds, then falls at
// kDecayDbPerSecond. The gain is kAgcMean / envelope, so a steady tone's peak
// comes out at kAgcLevel; a peak path (the gain's look-ahead below) holds the
// peaks of noisy or sudden sound to kAgcPeakLimit, 2.3 dB above it (the first
// milliseconds of a key-down after silence, before the detector has risen;
// noise peaks, which it clips rather than letting them turn the gain down).
// Why the mean and not the peak: with the gain set by each peak, noise peaks
// in a key-down turned the tone down by varying amounts, and the gain rose in
// every gap longer than the hang; both cost the Morse decoder 2.7 dB behind CW
// 400 without fading. Holding through the gaps while following the elements
// lets the gain follow fading of 20 dB at 0.2 Hz (12.6 dB/s at most) within
// about 0.6 dB during each element, without lifting the noise between them
// (bench/measure/noise_fighting/ear.sh: behind CW 400 the AGC then costs nothing
// without fading; hang 1 s, decay 14 or 30 dB/s copied the same, presence
// 0.5 or 0.7 and following within 100 ms worse). The gain is held within
// kMinGainDb .. kMaxGainDb: input from -60 dBFS up to 20 dB above full scale
// (narrow CW with its x5 gain and the APF) comes out at kAgcLevel.
// Noise cap (a receiver's AGC threshold, set from the noise itself): the
// gain never lifts the noise floor above kAgcMean / the noise cap. Under deep
// fading the signal sinks into the noise in each trough; following it there
// brought the noise up to the AGC's level, and a Morse decoder heard dits in
// it that ran the letters on either side of the trough into one group. The
// floor is the lowest a kFloorDetectorSeconds mean magnitude came in the last
// kFloorWindowSeconds (the gaps between letters, or the noise's dips),
// smoothed over kFloorSmoothSeconds. A steady carrier has no gaps and its
// floor is the carrier itself, so the cap is faded in only where the level
// wobbles as noise does: the mean relative difference between the 5 ms
// detector and a 20 ms one is 0.06 (SSB 2400) to 0.2 (CW 50) for band-pass
// noise, 0.01 to 0.025 for a steady or fading tone, also with noise 18 dB
// down; the cap is off below kSteadyWobble and full above kNoisyWobble. Keyed
// CW well above the noise has its floor in the gaps, far below the cap.
// bench/measure/noise_fighting/ear.sh 4: CW 400 under QSB copies at -6.7 dB, as
// without fading (before: -4.0); caps of 2.5 and 3.5 gave -5.1 and -5.7.
// Sharp CW 100 (-5.5 under QSB with a cap of 3) needs a cap of 5 (-7.9),
// which costs CW 400 3.9 dB under QSB: behind a narrow band the noise
// wanders slowly, much as keyed dits do, and has to sit further below the
// level before a decoder stops hearing dits in it; behind CW 800 the best
// cap was 2.5 (-6.1 without fading, -5.6 under QSB; 2, 3 and 3.5 gave -3.6,
// -4.1 and -2.7 under QSB). So the cap follows the CW width (noise_cap_for):
// 3 at 400 Hz and in the voice modes, one more for each octave narrower (at
// most 6), half a one less for each octave wider (at least 2.5).
// Volume: a gain in dB after the AGC, moved smoothly (about 10 ms).
// Limiter: no sample goes above kCeiling, just under the 32000 at which the
// spectrum trace turns red.
//
// One smooth gain: the AGC's gain (the lower of the envelope's and the peak
// path's, kAgcPeakLimit / |x|), the volume and the limiter's kCeiling / |x|
// make the gain each sample asks for. Applied as they are, the per-sample
// limits would step the gain at every peak and put broadband clicks above the
// pass band. So the signal is delayed by kLookAhead samples (2.6 ms, part of
// the stage's delay) and the gain applied is the least asked for over the
// last kHoldSeconds (at least the look-ahead; it spans a half period of any
// tone above 200 Hz, so a tone's peaks give no ripple), rising back with a
// kReleaseSeconds time constant, then smoothed by kSmoothStages running means
// of kSmoothLength in cascade (together kLookAhead + 1 samples long, all
// weights positive): the gain starts down before a peak arrives, along an
// S-shaped curve (10 to 90 % in 1.3 ms), and is at or below what the peak
// asks when it comes. Every block edge is just another sample: no step.
// Two means of 5 and 6 (1 ms of look-ahead) left products 30 dB above the
// band-pass's own leakage in 3-4.5 kHz behind SSB 2400 on speech; three of
// 10 leave none above it once the stage has started. In the voice modes the
// hold is kVoiceHoldSeconds, a whole pitch period of a low voice: speech
// peaks at each glottal pulse, well above its mean, and a hold shorter than
// the period dipped the gain at every pulse (espeak-ng behind SSB 2400 at
// -30 dBFS: 4 dB more than the band-pass alone in 3-4.5 kHz, 2 dB with the
// longer hold). CW keeps the short hold: there noise peaks held for longer
// moved the gain more.
//
// The stage runs while the AGC is on or the volume is not 0 dB, and after that
// until it is at rest again (the chain's rule); its limiter runs whenever it
// runs. It fades itself rather than being crossfaded by the chain (a
// crossfade with the unlimited input would let loud samples through): from a
// start the AGC's share of the gain moves from none to all over
// StageFade::kFadeLength samples, and so back when it is switched off; the
// volume moves in about 10 ms; the look-ahead's delay fades in and out the
// same way (a short comb, no gap).
// Start and digital silence: after a reset the envelope starts at unity gain
// and comes down to the first sound weaker than that at kFindDbPerSecond
// (through its gaps too), not from the highest gain: starting there, the gain
// fell by up to 45 dB within the look-ahead at the first key-down or
// syllable, which sharpened its edge and lifted a weak first sound (a
// fricative) to the full level, 35 to 50 dB more above the band than later.
// While the detector shows digital silence (below kSilence) the envelope
// holds, so the gain does not climb to its highest through silence either.
// For the first kSettleSeconds after a reset the
// detector is the plain mean magnitude of what came so far, which reaches a
// steady level within a cycle, where the smoothing would lag by a few
// milliseconds.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/stage.h"

namespace vortane {

class LevelControl {
public:
    static constexpr double kAgcLevel = 8192.0;  // peak, -12 dBFS
    static constexpr double kMaxGainDb = 60.0;
    static constexpr double kMinGainDb = -40.0;
    static constexpr double kAgcMean = kAgcLevel * 2.0 / 3.14159265358979323846;  // a sine's mean magnitude
    static constexpr double kAgcPeakLimit = 1.3 * kAgcLevel;
    static constexpr double kDetectorSeconds = 0.005;
    static constexpr double kFollowSeconds = 0.05;
    static constexpr double kPresence = 0.6;
    static constexpr double kHangSeconds = 0.5;
    static constexpr double kDecayDbPerSecond = 20.0;
    static constexpr double kSettleSeconds = 5 * kDetectorSeconds;
    static constexpr double kFindDbPerSecond = 100.0;
    static constexpr double kSilence = 1e-3;  // detector, 16-bit units: digital silence
    static constexpr double kNoiseCap = 3.0;  // CW 400 and the voice modes
    static constexpr double kNoiseCapWidthHz = 400.0;
    static constexpr double kFloorDetectorSeconds = 0.05;
    static constexpr double kFloorWindowSeconds = 1.5;
    static constexpr double kWobbleDetectorSeconds = 0.02;
    static constexpr double kFloorSmoothSeconds = 0.5;
    static constexpr double kSteadyWobble = 0.04;
    static constexpr double kNoisyWobble = 0.08;
    static constexpr double kCeiling = 31000.0;
    static constexpr int32_t kSmoothStages = 3;
    static constexpr int32_t kSmoothLength = 10;
    static constexpr int32_t kLookAhead = kSmoothStages * (kSmoothLength - 1);  // 2.6 ms at 10240 Hz
    static constexpr double kHoldSeconds = 0.0025;
    static constexpr double kVoiceHoldSeconds = 0.012;
    static constexpr double kReleaseSeconds = 0.005;
    static constexpr int32_t kMinVolumeDb = -40;
    static constexpr int32_t kMaxVolumeDb = 20;
    static constexpr int32_t kDefaultVolumeDb = 0;

    explicit LevelControl(double sample_rate = 10240.0);

    // Any thread. The volume is clamped to its range.
    void set_agc(bool on) { agc_.store(on, std::memory_order_relaxed); }
    bool agc() const { return agc_.load(std::memory_order_relaxed); }
    // The CW band-pass's width, 0 in the voice modes: sets the noise cap.
    void set_cw_width_hz(int32_t hz) { cw_width_hz_.store(hz, std::memory_order_relaxed); }
    static double noise_cap_for(int32_t cw_width_hz);
    double noise_cap() const { return noise_cap_for(cw_width_hz_.load(std::memory_order_relaxed)); }
    void set_volume_db(int32_t db);
    int32_t volume_db() const { return volume_db_.load(std::memory_order_relaxed); }

    // Any thread: samples of delay while the stage runs.
    double delay(const DelayPoint&) const { return kLookAhead; }

    // Audio thread.
    void process(double* samples, int32_t count);
    // True when process() leaves every sample as it is (no AGC share, unity
    // volume, the limiter released, the look-ahead faded out) until a setting
    // changes.
    bool at_rest() const;
    void reset();

private:
    void track_floor(double a);
    // The gain asked for at the newest sample in, to the gain for the sample
    // kLookAhead back.
    double smooth_gain(double asked, int32_t hold_length);
    static constexpr int32_t kMaxHold = 128;

    std::atomic<bool> agc_{false};
    std::atomic<int32_t> cw_width_hz_{0};
    std::atomic<int32_t> volume_db_{kDefaultVolumeDb};

    int32_t hang_length_;
    int32_t settle_length_;
    double detector_step_;  // per sample, AGC detector
    double follow_step_;    // per sample, AGC envelope following a present signal
    double decay_;          // per sample, AGC envelope
    double find_decay_;     // per sample, AGC envelope finding the first sound
    int32_t hold_length_;   // samples, up to kMaxHold
    int32_t voice_hold_length_;
    double gain_release_;   // per sample, the applied gain rising back
    double envelope_floor_; // kAgcMean / max gain
    double envelope_top_;   // kAgcMean / min gain
    double volume_step_;
    double floor_detector_step_;  // per sample, the noise floor's detector
    double wobble_detector_step_;
    double floor_smooth_step_;    // per sample, the floor and the wobble
    int32_t floor_block_length_;

    double detector_ = 0.0;
    double envelope_ = 0.0;
    int32_t hang_ = 0;
    bool finding_ = true;  // since the reset, until the first sound is found
    double agc_mix_ = 0.0;  // 0 = no AGC gain .. 1 = full AGC gain
    int32_t settled_ = 0;   // samples since the reset, up to settle_length_
    double volume_ = 1.0;
    double last_asked_ = 1.0;

    // The look-ahead: the signal line, and the delayed share of the output
    // (faded in at a start and out before the stage comes to rest).
    std::array<double, kLookAhead> line_{};
    int32_t line_pos_ = 0;
    int32_t line_fill_ = 0;  // samples in the line since the reset, up to kLookAhead
    double delayed_mix_ = 0.0;
    // The gain: asked for over the hold, the held gain released, the two means.
    std::array<double, kMaxHold> asked_{};
    int32_t asked_pos_ = 0;
    double held_ = 1.0;
    std::array<std::array<double, kSmoothLength>, kSmoothStages> smooth_{};
    int32_t smooth_pos_ = 0;
    int32_t unity_run_ = 0;  // samples in a row the held gain was exactly 1

    // The noise floor: the minimum over the window, kept as the minima of
    // kFloorBlocks blocks.
    static constexpr int kFloorBlocks = 8;
    std::array<double, kFloorBlocks> floor_blocks_{};
    int floor_next_ = 0;       // the block to be written next
    int32_t floor_fill_ = 0;   // samples in the current block
    double block_min_ = 0.0;   // minimum of the current block so far
    double window_min_ = 0.0;  // minimum of the finished blocks
    double floor_detector_ = 0.0;
    double wobble_detector_ = 0.0;
    double floor_ = 0.0;
    double wobble_ = 0.0;
};

}  // namespace vortane
