// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skimmer: finds every CW signal between 200 and 3500 Hz of the band's
// audio (before any band-pass), up to 16 at once, follows each one's pitch and
// decodes each through its own narrow channel (SkimChannel). What a signal
// decodes is handed on in stretches: one line of text each, with its time,
// pitch, speed and SNR.
//
// Finding: every 1024 samples the last 2048 are Hann-windowed and
// transformed (5 Hz bins). A peak counts where it stands 10 times above the
// mean noise power of a bin (estimated from the median of the band, which a
// few signals cannot move) and is not a sidelobe of a much stronger peak
// close by. A peak that comes back at the same frequency in three analyses
// within a second is a signal: noise peaks wander and never do. Peaks are
// taken strongest first, and none within 50 Hz of a signal is another one,
// so hard keying's sidebands never become signals of their own. A new
// signal's channel starts on the last two seconds of audio, so its first
// characters are decoded like the rest. A signal not seen for 8 s is dropped.
//
// Everything is allocated when the skimmer is built; process() never
// allocates, locks or waits.
#include <array>
#include <cstdint>

#include "dsp/skim_channel.h"
#include "dsp/spsc_queue.h"

namespace vortane {

// One decoded stretch of one signal.
struct SkimLine {
    static constexpr int32_t kMaxText = 80;
    double seconds = 0.0;  // when its first character came, from the start of the audio
    double pitch_hz = 0.0;
    double wpm = 0.0;
    double snr_db = 0.0;  // key-down tone against the noise in 500 Hz
    std::array<char, kMaxText + 1> text{};  // zero-terminated
};

class Skimmer {
public:
    static constexpr int32_t kRate = SkimChannel::kRate;
    static constexpr int32_t kMaxSignals = 16;
    static constexpr double kLowHz = 200.0;
    static constexpr double kHighHz = 3500.0;

    Skimmer();
    ~Skimmer();
    Skimmer(const Skimmer&) = delete;
    Skimmer& operator=(const Skimmer&) = delete;

    // Takes count samples of the band (16-bit scale).
    void process(const int32_t* samples, int32_t count);
    // The audio has ended: every signal's last stretch is handed on.
    void finish();

    // The next finished stretch, if any.
    bool take(SkimLine& line) { return lines_.pop(line); }

    // The signals followed now.
    int32_t signal_count() const;
    double seconds() const { return static_cast<double>(samples_) / kRate; }

private:
    static constexpr int32_t kWindow = 2048;
    static constexpr int32_t kHop = 1024;
    static constexpr int32_t kHistory = 1 << 15;         // 3.2 s of audio kept
    static constexpr int32_t kReplay = 2 * kRate;        // audio a new signal's channel starts on
    static constexpr int32_t kLowBin = 40;               // 200 Hz
    static constexpr int32_t kHighBin = 700;             // 3500 Hz
    static constexpr int32_t kBins = kHighBin - kLowBin + 1;
    static constexpr int32_t kMaxCandidates = 32;

    struct Signal {
        bool active = false;
        SkimChannel channel;
        int64_t clock = 0;  // the sample the channel takes next
        int32_t unseen = 0;  // analyses since the finder last saw it
        int32_t quiet = 0;   // samples since the last character
        SkimLine line;
        int32_t length = 0;
        double top_power = 0.0;  // the channel's key-down power at the last character
        double word_wpm = 0.0;   // speed and key-down power at the end of the word before the last
        double word_top = 0.0;
    };
    static constexpr int32_t kMaxPeaks = 128;
    struct Peak {
        double hz = 0.0;
        double power = 0.0;
    };
    struct Candidate {
        double hz = 0.0;
        int32_t hits = 0;
        int32_t age = 0;  // analyses since the last hit
    };

    void run_chunk(const double* samples, int32_t count);
    void analyse();
    void found(double hz);
    void start_signal(Signal& s, double hz);
    void feed(Signal& s, const double* samples, int32_t count);
    void collect(Signal& s);
    void flush(Signal& s);
    void drop(Signal& s);

    double* fft_in_ = nullptr;
    void* fft_out_ = nullptr;
    void* plan_ = nullptr;
    std::array<double, kWindow> window_{};
    std::array<double, kBins> power_{};
    std::array<double, kBins> sorted_{};
    std::array<Peak, kMaxPeaks> peaks_{};

    std::array<double, kHistory> history_{};
    int64_t samples_ = 0;  // taken so far; history_[samples_ % kHistory] is the next
    int32_t since_analysis_ = 0;
    double noise_variance_ = 0.0;  // of the band's audio, from the last analysis

    std::array<Signal, kMaxSignals> signals_{};
    std::array<Candidate, kMaxCandidates> candidates_{};
    std::array<double, kHop> chunk_{};
    SpscQueue<SkimLine, 256> lines_;
};

}  // namespace vortane
