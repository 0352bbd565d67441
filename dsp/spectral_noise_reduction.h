// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Noise reduction "NR2": spectral noise suppression by the speex DSP
// preprocessor (denoise only: no AGC, no VAD, no dereverberation).
//
// Framing: speex works on 128-sample frames (12.5 ms), which divide both block
// lengths. Speex itself returns each frame one frame late (overlap-add), so the
// stage delays by 128 samples. Calls whose counts are multiples of 128 add
// nothing to that. Other counts need a lead of 127 samples in the output FIFO:
// the first call that would run short inserts 127 placeholders once, and the
// delay stays at 255 samples until the stage restarts. delay() tells.
//
// Where no processed sample exists yet (the first frame after a start, which
// speex fills with its overlap from before, and the placeholders), the stage
// passes its input through undelayed, then crossfades into the delayed,
// processed signal over StageFade::kFadeLength samples: no gap, no step.
//
// Short frames (Low latency): kShortFrame samples (6.25 ms) in place of
// kFrame, which halves the delay (64 samples for blocks of 128, 127 for the
// 8-sample blocks of converting streams). speex then works at half the
// frequency resolution; bench/measure/nr2_frames found no cost in what it
// measures: tone bursts in noise lose the same 0.2 dB and the noise in the
// gaps falls as far (within 0.5 dB at 10, 20 and 30 dB), and speech in noise
// gains 1.5 to 2.4 dB more between words and pauses. Both speex states are
// made up front; a change takes effect at the next frame boundary as a
// restart (the input passes, then fades into the processed signal).
//
// Level: speex takes 16-bit integers while our samples reach about five times
// the 16-bit range (narrow CW gain). Samples are divided by 8 (an exact power
// of two) and rounded, so +-262143 fits; speex's gain is at most 1, so its
// output is multiplied back by 8. The cost is a rounding step of 8 in our scale,
// 72 dB below 16-bit full scale, far under any receiver's noise.
//
// The strength is the speex noise-suppress level in dB (the most a noise band
// is attenuated), set from any thread and applied by the audio thread with
// speex_preprocess_ctl before the next frame; that call only stores a number.
//
// Note: speex takes whatever is stationary for seconds for noise, a steady
// carrier too (it ends up suppress_db lower). Keyed CW and speech change fast
// enough to pass.
//
// Keyed CW near the copy threshold: speex's gain rises a frame or two late at
// each key-down (a tone in white noise comes out 5 to 9 dB low in the first
// 10 ms of an element, 2 to 4 dB low after that), which shortens the dits and
// costs a decoder about 2 dB. So with a pitch set (the CW modes) the band
// pitch_band_hz() wide around it bypasses speex: the output is the delayed
// input through a resonator at the pitch plus speex's output through the
// matching notch. The two are complementary (they sum to exactly 1), so where
// speex passes a sound it comes out as it went in; noise away from the pitch
// is still reduced. The band is kPitchBandHz up to CW 500 and widens with the
// CW width above (400 Hz at CW 800): behind CW 800 speex's work on the band
// around the pitch still cost the decoder about 1 dB with a 100 Hz band, and
// nothing with a 400 Hz one; behind CW 400 a wider band did worse than 100 Hz
// (bench/measure/noise_fighting/half_copy.sh).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/stage.h"
#include "dsp/stage_fade.h"

struct SpeexPreprocessState_;

namespace vortane {

class SpectralNoiseReduction {
public:
    static constexpr int32_t kFrame = 128;
    static constexpr int32_t kShortFrame = 64;
    static constexpr int32_t kMinSuppressDb = 5;
    static constexpr int32_t kMaxSuppressDb = 40;
    static constexpr int32_t kDefaultSuppressDb = 20;
    static constexpr double kScale = 8.0;
    static constexpr double kPitchBandHz = 100.0;

    explicit SpectralNoiseReduction(int32_t sample_rate = 10240);
    ~SpectralNoiseReduction();
    SpectralNoiseReduction(const SpectralNoiseReduction&) = delete;
    SpectralNoiseReduction& operator=(const SpectralNoiseReduction&) = delete;

    // Any thread; clamped to kMinSuppressDb .. kMaxSuppressDb.
    void set_suppress_db(int32_t db);
    int32_t suppress_db() const { return suppress_db_.load(std::memory_order_relaxed); }

    void set_enabled(bool on) { fade_.set_enabled(on); }
    bool enabled() const { return fade_.enabled(); }

    // Any thread: frames of kShortFrame (true) or kFrame samples.
    void set_short_frames(bool on) { short_frames_.store(on, std::memory_order_relaxed); }
    bool short_frames() const { return short_frames_.load(std::memory_order_relaxed); }
    int32_t frame_length() const { return short_frames() ? kShortFrame : kFrame; }

    // Any thread: the CW pitch whose band bypasses speex, or 0 for none, and
    // the CW width that sets the band's width.
    void set_pitch(int32_t hz, int32_t cw_width_hz = 0) {
        pitch_hz_.store(hz, std::memory_order_relaxed);
        cw_width_hz_.store(cw_width_hz, std::memory_order_relaxed);
    }
    // Width of the band around the pitch that bypasses speex.
    static double pitch_band_hz(int32_t cw_width_hz) {
        return std::max<double>(kPitchBandHz, cw_width_hz - 4 * kPitchBandHz);
    }

    // Audio thread.
    bool active() const { return fade_.active(); }
    void process(double* samples, int32_t count);
    void reset();
    int32_t delay() const { return frame_ + lead_; }
    // Any thread: the delay for calls of at.block samples, once they have run.
    // Around the pitch the split sums to the speex path's delay again.
    double delay(const DelayPoint& at) const {
        const int32_t frame = frame_length();
        return frame + (at.block % frame == 0 ? 0 : frame - 1);
    }

private:
    void clear();
    void filter(double* samples, int32_t count);
    void run_frame();

    int32_t sample_rate_;
    SpeexPreprocessState_* long_speex_ = nullptr;   // kFrame
    SpeexPreprocessState_* short_speex_ = nullptr;  // kShortFrame
    SpeexPreprocessState_* speex_ = nullptr;        // the one in use
    std::atomic<bool> short_frames_{false};
    int32_t frame_ = kFrame;  // audio thread: the frame in use
    std::atomic<int32_t> suppress_db_{kDefaultSuppressDb};
    int32_t applied_db_ = 0;  // audio thread: level last given to speex
    std::atomic<int32_t> pitch_hz_{0};
    std::atomic<int32_t> cw_width_hz_{0};
    int32_t applied_pitch_ = 0;  // audio thread: the pitch and width the split below is for
    int32_t applied_width_ = 0;
    BiquadCoefficients notch_, resonator_;
    BiquadState notch_state_, resonator_state_;
    std::array<double, 2 * kFrame> input_delay_{};  // the input, as far back as the output lags
    int32_t input_pos_ = 0;

    std::array<int16_t, kFrame> samples_{};  // the frame being filled
    int32_t frame_fill_ = 0;
    // Output FIFO: processed samples waiting to go out.
    std::array<double, 2 * kFrame> out_{};
    int32_t out_read_ = 0;
    int32_t out_count_ = 0;
    int32_t lead_ = 0;
    bool discard_ = true;       // the next speex frame is overlap from before a restart
    int32_t placeholders_ = 0;  // FIFO entries at the front that stand for no output
    int32_t ramp_ = 0;          // crossfade from input to output after placeholders
    StageFade fade_;
};

}  // namespace vortane
