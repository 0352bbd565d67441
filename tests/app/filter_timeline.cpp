// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/filter_timeline.h"

#include <algorithm>

namespace vortane::test {

int32_t reference_sample(const std::vector<int16_t>& input, size_t n, const Taps& taps, bool gain) {
    const int32_t count = taps.size();
    double sum = 0.0;
    // Tap i meets the sample count - 1 - i steps before the newest, summed in tap order.
    for (int32_t i = 0; i < count; ++i) {
        const long long at = static_cast<long long>(n) - (count - 1) + i;
        const double x = at >= 0 ? static_cast<double>(input[static_cast<size_t>(at)]) : 0.0;
        sum = sum + x * taps[static_cast<size_t>(i)];
    }
    if (gain) sum = sum * 5.0;
    return std::clamp<int32_t>(static_cast<int32_t>(sum), -32768, 32767);
}

namespace {

bool matches(const std::vector<int16_t>& input, size_t n, const Taps& taps, int expected) {
    return reference_sample(input, n, taps, false) == expected || reference_sample(input, n, taps, true) == expected;
}

// True when the set gives the output of input samples n..n+count-1 (those recorded).
bool matches_run(const std::vector<int16_t>& input, const std::vector<int>& output, size_t delay, size_t n,
                 size_t count, const Taps& taps) {
    for (size_t k = n; k < n + count && k < input.size() && k + delay < output.size(); ++k) {
        if (!matches(input, k, taps, output[k + delay])) return false;
    }
    return true;
}

}  // namespace

TimelineCheck follow_timeline(const std::vector<int16_t>& input, const std::vector<int>& output, size_t delay,
                              const std::vector<Taps>& sets, int block) {
    TimelineCheck check;
    if (sets.empty() || block <= 0) {
        check.failure = "no sets";
        return check;
    }
    // Where blocks may start, as input index modulo block: narrowed by each change.
    std::vector<bool> boundary(static_cast<size_t>(block), true);
    size_t current = 0;
    size_t since = 0;  // first input sample of the current set
    check.sets_used = 1;
    for (size_t n = 0; n < input.size() && n + delay < output.size(); ++n) {
        const int got = output[n + delay];
        ++check.samples_checked;
        if (matches(input, n, sets[current], got)) continue;
        // The next set in the list that explains this sample and a few after it
        // (one sample alone may agree with a set by chance).
        size_t next = current + 1;
        while (next < sets.size() && !matches_run(input, output, delay, n, 8, sets[next])) ++next;
        if (next == sets.size()) {
            check.failure = "input sample " + std::to_string(n) + ": output " + std::to_string(got) +
                            " is the FIR of no set from set " + std::to_string(current) + " on (set " +
                            std::to_string(current) + " gives " +
                            std::to_string(reference_sample(input, n, sets[current], false)) + ")";
            return check;
        }
        // The change happened at some sample from which the new set explains
        // everything up to n; one of those must be a block boundary.
        size_t first = n;
        while (first > since + 1 && matches(input, first - 1, sets[next], output[first - 1 + delay])) --first;
        std::vector<bool> possible(boundary.size(), n - first + 1 >= boundary.size());
        for (size_t k = first; k <= n; ++k) possible[k % boundary.size()] = true;
        bool any = false;
        for (size_t r = 0; r < boundary.size(); ++r) {
            boundary[r] = boundary[r] && possible[r];
            any = any || boundary[r];
        }
        if (!any) {
            check.failure = "input sample " + std::to_string(n) + ": set " + std::to_string(next) +
                            " came in within a block (blocks of " + std::to_string(block) + " frames)";
            return check;
        }
        current = next;
        since = n;
        ++check.switches;
        ++check.sets_used;
    }
    check.last_set = current;
    return check;
}

}  // namespace vortane::test
