// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/signal_delay.h"

namespace vortane::test {

std::optional<size_t> find_delay(const std::vector<float>& played, const std::vector<float>& recorded) {
    if (played.empty() || recorded.size() < played.size()) return std::nullopt;
    std::optional<size_t> best;
    double best_sum = 0.0;
    // Direct sums: the recordings of the tests are short, and the direct form
    // has no edge effects to get wrong.
    for (size_t lag = 0; lag + played.size() <= recorded.size(); ++lag) {
        double sum = 0.0;
        for (size_t k = 0; k < played.size(); ++k) sum += static_cast<double>(played[k]) * recorded[lag + k];
        if (sum > best_sum) {
            best_sum = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace vortane::test
