// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Up to four fixed notches placed by the user, each a biquad with a zero on its
// frequency (deeper than 100 dB in double precision) and 50 Hz between its
// -3 dB points.
//
// set_notches() designs the sections on the caller's thread and hands the whole
// set to the audio thread through a triple buffer. The audio thread keeps the
// state of every notch whose frequency stays, fades a new notch in and a
// removed one out over StageFade::kFadeLength samples, so a change never clicks.
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/stage.h"
#include "dsp/stage_fade.h"
#include "dsp/triple_buffer.h"

namespace vortane {

class ManualNotches {
public:
    static constexpr int32_t kMaxNotches = 4;
    static constexpr double kWidthHz = 50.0;

    explicit ManualNotches(double sample_rate = 10240.0);

    // One user-interface thread: the new set of notch frequencies. Frequencies
    // outside 1 .. sample_rate / 2 - 1 and repeats are left out; beyond four the
    // rest are ignored. A count of 0 removes all notches.
    void set_notches(const int32_t* hz, int count);

    // Any thread: the group delay of the last set given at at.hz.
    double delay(const DelayPoint& at) const;

    // Audio thread.
    void process(double* samples, int32_t count);
    void reset();

private:
    struct Notch {
        int32_t hz = 0;
        BiquadCoefficients c;
    };
    struct NotchSet {
        std::array<Notch, kMaxNotches> notch{};
        int32_t count = 0;
    };
    // A section in use. Up to four stay and four fade out while four fade in.
    struct Section {
        Notch notch;
        BiquadState state;
        int32_t level = 0;  // 0 .. StageFade::kFadeLength
        bool leaving = false;
        bool used = false;
    };

    void clear();
    void take_new_set();

    double sample_rate_;
    std::array<std::atomic<int32_t>, kMaxNotches> set_hz_{};  // the last set given, 0 = none
    TripleBuffer<NotchSet> exchange_;
    std::array<Section, 2 * kMaxNotches> sections_{};
    int32_t fading_ = 0;  // sections whose level is still moving
};

}  // namespace vortane
