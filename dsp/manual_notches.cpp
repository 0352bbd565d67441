// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/manual_notches.h"

#include <algorithm>

#include "dsp/group_delay.h"

namespace vortane {

// Cuts fixed frequencies out of the audio with biquads run one after another in place.
// set_notches() filters the request into a published set; process() takes at most one set per
// call, matches it to the running sections by frequency alone and fades the differences. fading_
// ties these steps together: it counts the sections still moving, and no new set is fetched until
// it is back to 0.
ManualNotches::ManualNotches(double sample_rate) : sample_rate_(sample_rate) {}

void ManualNotches::set_notches(const int32_t* hz, int count) {
    NotchSet& set = exchange_.back();
    set.count = 0;
    const int32_t top = static_cast<int32_t>(sample_rate_ / 2) - 1;
    for (int i = 0; i < count && set.count < kMaxNotches; ++i) {
        if (hz[i] < 1 || hz[i] > top) continue;
        const auto end = set.notch.begin() + set.count;
        // Sections are matched by frequency, so a repeat could not be told apart from the first.
        if (std::any_of(set.notch.begin(), end, [&](const Notch& n) { return n.hz == hz[i]; })) continue;
        set.notch[set.count++] = Notch{hz[i], design_notch(hz[i], kWidthHz, sample_rate_)};
    }
    for (int32_t i = 0; i < kMaxNotches; ++i) {
        set_hz_[i].store(i < set.count ? set.notch[i].hz : 0, std::memory_order_relaxed);
    }
    exchange_.publish();
}

double ManualNotches::delay(const DelayPoint& at) const {
    double total = 0.0;
    for (const auto& hz : set_hz_) {
        const int32_t f = hz.load(std::memory_order_relaxed);
        // The sections run in series, so their delays add. The frequencies come from the atomics
        // because sections_ changes on the audio thread.
        if (f > 0) total += biquad_group_delay(design_notch(f, kWidthHz, sample_rate_), at.hz, sample_rate_);
    }
    return total;
}

void ManualNotches::take_new_set() {
    // A new set is taken only once earlier fades are over, so eight sections
    // always suffice; the newest set waits in the triple buffer meanwhile.
    if (fading_ > 0 || !exchange_.fetch()) return;
    const NotchSet& set = exchange_.front();
    auto wanted = [&](int32_t hz) {
        return std::any_of(set.notch.begin(), set.notch.begin() + set.count,
                           [&](const Notch& n) { return n.hz == hz; });
    };
    for (Section& s : sections_) {
        if (s.used && !wanted(s.notch.hz)) {
            s.leaving = true;
            ++fading_;
        }
    }
    for (int32_t i = 0; i < set.count; ++i) {
        const int32_t hz = set.notch[i].hz;
        if (std::any_of(sections_.begin(), sections_.end(),
                        [&](const Section& s) { return s.used && !s.leaving && s.notch.hz == hz; }))
            continue;
        for (Section& s : sections_) {
            if (s.used) continue;
            s = Section{set.notch[i], BiquadState{}, 0, false, true};
            ++fading_;
            break;
        }
    }
}

void ManualNotches::process(double* samples, int32_t count) {
    take_new_set();
    for (Section& s : sections_) {
        if (!s.used) continue;
        int32_t i = 0;
        // Fading part: y = x + g * (notched - x), g moving one step per sample.
        const bool was_fading = s.leaving || s.level < StageFade::kFadeLength;
        // The level moves before the mix: an entering section starts at weight 1 / kFadeLength and
        // ends fully notched, while a leaving one ends on plain x, so freeing it makes no step.
        while (i < count && (s.leaving ? s.level > 0 : s.level < StageFade::kFadeLength)) {
            const double x = samples[i];
            const double y = s.state.step(s.notch.c, x);
            s.level += s.leaving ? -1 : 1;
            samples[i] = x + static_cast<double>(s.level) / StageFade::kFadeLength * (y - x);
            ++i;
        }
        if (s.leaving && s.level == 0) {
            s = Section{};
            --fading_;
            continue;
        }
        // was_fading was read before the loop, so a section already at full level does not lower
        // the count again in later blocks.
        if (was_fading && !s.leaving && s.level == StageFade::kFadeLength) --fading_;
        for (; i < count; ++i) samples[i] = s.state.step(s.notch.c, samples[i]);
    }
}

void ManualNotches::reset() { clear(); }

void ManualNotches::clear() {
    // Drops fades in progress: the current set is in place at once, from a
    // cleared state.
    for (Section& s : sections_) {
        if (s.leaving) s = Section{};
        if (!s.used) continue;
        s.state = BiquadState{};
        s.level = StageFade::kFadeLength;
    }
    // At 0 the next process() can fetch a set that waited for the fades; its new notches still
    // fade in.
    fading_ = 0;
}

}  // namespace vortane
