// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Morse decoder: key-down detection at the tone's frequency, then timing
// to text. Runs on the audio thread (or the file tool's loop) and hands the
// decoded characters to the reading thread through a lock-free queue; it
// never allocates, locks or waits.
//
// A character is printed only when it is confident: its marks stand well
// above the noise on the tone, and not beside it (as a burst of noise does).
// Below the level where it can copy the decoder falls silent rather than
// printing noise.
#include <atomic>
#include <cstdint>

#include "dsp/morse_detector.h"
#include "dsp/morse_timing.h"
#include "dsp/spsc_queue.h"

namespace vortane {

class MorseDecoder {
public:
    // Producer side: decodes count samples of a CW signal whose tone is at tone_hz.
    void process(const int32_t* samples, int32_t count, double tone_hz);
    // The same for samples already in doubles (a skimmer's narrow channel).
    void process(const double* samples, int32_t count, double tone_hz);
    // Producer side: the signal has ended; completes the character in progress.
    void finish();
    // Producer side: starts afresh (speed, levels and the pattern in progress).
    void reset();

    // Consumer side: the next decoded character, if any.
    bool take(char& c) { return chars_.pop(c); }
    // The speed last learnt, in words per minute.
    double wpm() const { return wpm_.load(std::memory_order_relaxed); }
    // True while a signal stands above the noise (the squelch is open).
    bool receiving() const { return receiving_.load(std::memory_order_relaxed); }

private:
    template <typename Sample>
    void run(const Sample* samples, int32_t count, double tone_hz);
    void edge(const MorseDetector::Edge& e);
    void key_up(int32_t run);
    void hand_on_mark();
    void print(const char* out, int32_t n);

    MorseDetector detector_;
    MorseTiming timing_;
    SpscQueue<char, 1024> chars_;
    std::atomic<double> wpm_{MorseTiming::kStartWpm};
    std::atomic<bool> receiving_{false};
    // Marks and gaps shorter than a fraction of a dot are noise: a short gap
    // joins the marks around it, a short mark joins the spaces around it. A
    // mark is handed on once the space after it has lasted long enough.
    int32_t pending_mark_ = 0;  // envelope samples of the mark not yet handed on
    int32_t space_total_ = 0;   // space since the last mark handed on, before the current run
    int32_t gap_before_ = 0;    // the space before the pending mark
    // Confidence in the character in progress: its marks' contrast (mean
    // level against the noise), on the tone and beside it.
    // The pending mark's contrast and share beside the tone, summed over its
    // marks' envelope samples (pending_weight_ of them).
    double pending_contrast_ = 0.0;
    double pending_off_ = 0.0;
    int32_t pending_weight_ = 0;
    double char_off_ = 0.0;
    double char_contrast_ = 0.0;  // summed over the character's marks
    int32_t char_marks_ = 0;
};

}  // namespace vortane
