// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The level stage at the end of the chain: AGC, volume and limiter.
//
// AGC (receiver style): a peak envelope with instant attack, so the output of
// the AGC never exceeds kAgcLevel; after a peak the envelope holds for
// kHangSeconds (the gap between the elements of a letter at 12 WPM and up),
// then falls at kDecayDbPerSecond, faster than fading of 20 dB at 0.2 Hz falls
// (12.6 dB/s at most); the output lags such a fall by at most the hang times
// that slope (1.3 dB). Chosen by the Morse decoder's copy under fading
// (bench/noise_fighting/ear.sh): hang 0.3 s at 20 dB/s and 0.15 s at 30 dB/s
// copied 7.5 and 1.8 dB worse than this, 0.08 s at 60 dB/s no better. Noise
// rises in the longer gaps between letters and words. The
// gain is kAgcLevel / envelope, held within kMinGainDb .. kMaxGainDb: input
// from -60 dBFS up to 20 dB above full scale (narrow CW with its x5 gain and
// the APF) comes out at kAgcLevel.
// Volume: a gain in dB after the AGC, moved smoothly (about 10 ms).
// Limiter: the same kind of envelope on the result, instant attack, 5 ms hold,
// 50 ms release, so no sample goes above kCeiling: just under the 32000 at
// which the spectrum trace turns red.
//
// The stage runs while the AGC is on or the volume is not 0 dB, and after that
// until it is at rest again (the chain's rule); its limiter runs whenever it
// runs. It fades itself rather than being crossfaded by the chain (a
// crossfade with the unlimited input would let loud samples through): from a
// start the AGC's share of the gain moves from none to all over
// StageFade::kFadeLength samples, and so back when it is switched off; the
// volume moves in about 10 ms.
#include <atomic>
#include <cstdint>

namespace vortane {

class LevelControl {
public:
    static constexpr double kAgcLevel = 8192.0;  // peak, -12 dBFS
    static constexpr double kMaxGainDb = 60.0;
    static constexpr double kMinGainDb = -40.0;
    static constexpr double kHangSeconds = 0.1;
    static constexpr double kDecayDbPerSecond = 40.0;
    static constexpr double kCeiling = 31000.0;
    static constexpr int32_t kMinVolumeDb = -40;
    static constexpr int32_t kMaxVolumeDb = 20;
    static constexpr int32_t kDefaultVolumeDb = 0;

    explicit LevelControl(double sample_rate = 10240.0);

    // Any thread. The volume is clamped to its range.
    void set_agc(bool on) { agc_.store(on, std::memory_order_relaxed); }
    bool agc() const { return agc_.load(std::memory_order_relaxed); }
    void set_volume_db(int32_t db);
    int32_t volume_db() const { return volume_db_.load(std::memory_order_relaxed); }

    // Audio thread.
    void process(double* samples, int32_t count);
    // True when process() leaves every sample as it is (no AGC share, unity
    // volume, the limiter released) until a setting changes.
    bool at_rest() const;
    void reset();

private:
    std::atomic<bool> agc_{false};
    std::atomic<int32_t> volume_db_{kDefaultVolumeDb};

    int32_t hang_length_;
    int32_t limiter_hang_length_;
    double decay_;          // per sample, AGC envelope
    double release_;        // per sample, limiter envelope
    double envelope_floor_; // kAgcLevel / max gain
    double envelope_top_;   // kAgcLevel / min gain
    double volume_step_;

    double envelope_ = 0.0;
    int32_t hang_ = 0;
    double agc_mix_ = 0.0;  // 0 = no AGC gain .. 1 = full AGC gain
    double volume_ = 1.0;
    double limiter_envelope_ = 0.0;
    int32_t limiter_hang_ = 0;
};

}  // namespace vortane
