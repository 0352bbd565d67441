// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over of settings between the window and the audio thread: a
// coefficient set is used whole for a block, and a set installed before a
// block starts is the one (or an older one is never) used for it; the CW width
// behind the narrow-CW gain is read for every sample.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/fir_stream.h"
#include "dsp/filter_taps.h"

namespace vortane {
namespace {

constexpr int32_t kBlock = 1024;  // samples per block, as the stream delivers them

// Set k has every tap equal to k. With the history full of ones each output is
// exactly 200 * k, so an output that mixed two sets is not a multiple of 200.
Taps uniform_set(int32_t k) {
    Taps t;
    t.fill(static_cast<double>(k));
    return t;
}

struct Filter {
    FirState fir;
    std::atomic<int32_t> cw_width{0};
    std::vector<int32_t> ones = std::vector<int32_t>(kBlock, 1);
    std::vector<int32_t> out = std::vector<int32_t>(kBlock);

    void block(ActiveTaps& taps) {
        fir_block(ones.data(), out.data(), kBlock, taps.take().data(), fir, cw_width);
    }
};

TEST(TapHandover, NewSetIsUsedFromTheNextBlock) {
    ActiveTaps taps;
    Filter f;
    f.block(taps);  // all-zero start-up set
    EXPECT_EQ(f.out.back(), 0);
    for (int32_t k : {1, 2, 3}) {
        taps.install(uniform_set(k));
        f.block(taps);
        EXPECT_EQ(f.out.front(), 200 * k);
        EXPECT_EQ(taps.installed(), uniform_set(k));
    }
    // Several installs between two blocks: the newest wins.
    for (int32_t k : {10, 11, 12}) taps.install(uniform_set(k));
    f.block(taps);
    EXPECT_EQ(f.out.front(), 2400);
    f.block(taps);  // no new set: the same one stays
    EXPECT_EQ(f.out.front(), 2400);
}

TEST(TapHandover, ConcurrentInstallsNeverMixSetsOrGoBackwards) {
    ActiveTaps taps;
    std::atomic<int32_t> installed{0};  // newest k whose install() has returned
    std::atomic<bool> done{false};

    std::thread writer([&] {
        // Bounded so that 200 * k stays far inside the 32-bit range.
        for (int32_t k = 1; k < 5'000'000 && !done.load(std::memory_order_relaxed); ++k) {
            taps.install(uniform_set(k));
            installed.store(k, std::memory_order_release);
        }
    });

    Filter f;
    f.block(taps);  // fills the history with ones
    int32_t last_k = 0;
    int mixed = 0, stale = 0, backwards = 0;
    for (int b = 0; b < 3000; ++b) {
        const int32_t floor = installed.load(std::memory_order_acquire);
        f.block(taps);
        const int32_t first = f.out.front();
        for (int32_t v : f.out)
            if (v != first || v % 200 != 0) ++mixed;
        const int32_t k = first / 200;
        if (k < floor) ++stale;
        if (k < last_k) ++backwards;
        last_k = k;
    }
    done = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(last_k, 0);
}

// The window may change the CW width in the middle of a block: each sample
// takes the width of its moment, so one long block shows both gains while
// another thread flips the width. (A width read once per call would give
// every call a single gain.)
TEST(TapHandover, CwWidthIsReadForEverySample) {
    constexpr int32_t kLong = 16384;
    ActiveTaps taps;
    Taps newest{};
    newest[kFilterLength - 1] = 1.0;
    taps.install(newest);
    FirState fir;
    std::atomic<int32_t> cw_width{0};
    const std::vector<int32_t> in(kLong, 1000);
    std::vector<int32_t> out(kLong);

    std::atomic<bool> done{false};
    std::thread flipper([&] {
        while (!done.load(std::memory_order_relaxed)) {
            cw_width.store(400, std::memory_order_relaxed);
            cw_width.store(0, std::memory_order_relaxed);
        }
    });
    bool mixed = false;
    for (int call = 0; call < 5000 && !mixed; ++call) {
        fir_block(in.data(), out.data(), kLong, taps.take().data(), fir, cw_width);
        bool plain = false;
        bool gained = false;
        for (int32_t v : out) {
            ASSERT_TRUE(v == 1000 || v == 5000) << v;
            plain = plain || v == 1000;
            gained = gained || v == 5000;
        }
        mixed = plain && gained;
    }
    done = true;
    flipper.join();
    EXPECT_TRUE(mixed) << "no call saw the width change within it";
}

}  // namespace
}  // namespace vortane
