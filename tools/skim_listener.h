// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vortane-filter's side of --skim: after each block it hands the block's
// input (before the band-pass) to the skimmer and prints the stretches it
// has decoded, and with --dial and --call a spot for each station calling CQ.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "dsp/skimmer.h"
#include "engine/signal_path.h"
#include "tools/filter_options.h"

namespace vortane {

// The call sign a station calls CQ with in `text` (the first word that looks
// like a call sign after CQ or TEST, past further CQ, DE, TEST and DX words),
// or empty.
std::string cq_caller(const std::string& text);

// A spot line in the DX-cluster form, at `khz`, `utc_minutes` into the day.
std::string spot_line(const std::string& spotter, double khz, const std::string& call, double snr_db, double wpm,
                      int utc_minutes);

class SkimListener {
public:
    SkimListener(const ToolOptions& opts, std::FILE* text);

    void after_block(FilterPath& path, bool last);

    int64_t lines() const { return lines_; }
    int64_t spots() const { return spots_; }

private:
    void print(const SkimLine& line);

    std::unique_ptr<Skimmer> skimmer_;
    std::FILE* text_;
    int32_t dial_;
    std::string call_;
    std::set<std::string> spotted_;  // each caller is spotted once a run
    int64_t lines_ = 0;
    int64_t spots_ = 0;
};

}  // namespace vortane
