// SPDX-License-Identifier: GPL-3.0-or-later
// The CW side taps run on the audio thread: the tone tracker, the Morse
// decoder and the skimmer never allocate there, while they lock, find and decode. malloc, calloc
// and realloc are replaced by counting versions for this program. Built only
// without sanitizers, which replace the allocator themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/morse_decoder.h"
#include "dsp/skimmer.h"
#include "dsp/tone_tracker.h"
#include "tests/support/counting_malloc.h"

namespace vortane {

using test::allocations;
using test::counting;
namespace {

// "SOS SOS ..." keyed at 20 WPM (60 ms dots) on a 650 Hz tone.
std::vector<int32_t> keyed_sos(int repeats) {
    const std::string code = "... --- ...";
    const int dot = 10240 * 60 / 1000;
    std::vector<int32_t> out;
    auto key = [&](bool down, int dots) {
        for (int i = 0; i < dots * dot; ++i) {
            const double n = static_cast<double>(out.size());
            out.push_back(down ? static_cast<int32_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 650.0 * n / 10240)) : 0);
        }
    };
    key(false, 10);
    for (int r = 0; r < repeats; ++r) {
        for (char c : code) {
            if (c == ' ') {
                key(false, 2);  // with the element gap before: a character gap
                continue;
            }
            key(true, c == '-' ? 3 : 1);
            key(false, 1);
        }
        key(false, 6);
    }
    return out;
}

TEST(CwTapAllocation, TrackingAndDecodingNeverAllocate) {
    auto tracker = std::make_unique<ToneTracker>();
    auto decoder = std::make_unique<MorseDecoder>();
    const std::vector<int32_t> x = keyed_sos(6);

    counting = true;
    tracker->reset();
    decoder->reset();
    for (size_t start = 0; start + 1024 <= x.size(); start += 1024) {
        tracker->process(x.data() + start, 1024, 620);
        decoder->process(x.data() + start, 1024, tracker->locked() ? tracker->tone_hz() : 620.0);
    }
    decoder->finish();
    counting = false;
    std::string text;
    char c = 0;
    while (decoder->take(c)) text += c;

    EXPECT_EQ(allocations.load(), 0);
    // It did its work: the tone, 30 Hz off the pitch, was found, and the
    // text read from it once found.
    EXPECT_TRUE(tracker->locked());
    EXPECT_NEAR(tracker->tone_hz(), 650.0, 1.0);
    EXPECT_NE(text.find("SOS SOS SOS SOS"), std::string::npos) << text;
}

TEST(CwTapAllocation, SkimmingNeverAllocates) {
    // Two signals, 650 and 1200 Hz: the second one key-for-key the first, shifted.
    const std::vector<int32_t> low = keyed_sos(8);
    std::vector<int32_t> x(low.size());
    for (size_t k = 0; k < x.size(); ++k) {
        const double n = static_cast<double>(k);
        const double shift = std::cos(2.0 * std::numbers::pi * 550.0 * n / 10240);
        x[k] = low[k] + static_cast<int32_t>(2.0 * low[k] * shift);  // 650 Hz + (1200 Hz and 100 Hz) pairs
    }
    auto skimmer = std::make_unique<Skimmer>();

    counting = true;
    for (size_t start = 0; start + 1000 <= x.size(); start += 1000) skimmer->process(x.data() + start, 1000);
    const int32_t found = skimmer->signal_count();
    skimmer->finish();
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GE(found, 2);
    SkimLine line;
    int sos = 0;
    std::string lines;
    while (skimmer->take(line)) {
        lines += std::to_string(line.pitch_hz) + ": " + line.text.data() + "\n";
        sos += std::string(line.text.data()).find("SOS SOS") != std::string::npos;
    }
    EXPECT_GE(sos, 2) << lines;
}

}  // namespace
}  // namespace vortane
