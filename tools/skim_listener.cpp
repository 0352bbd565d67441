// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/skim_listener.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <sstream>
#include <vector>

namespace vortane {

namespace {

// Letters and digits (a / between parts) with a digit right after a letter,
// ending in a letter: DL1ABC, K1A, 9A1A, 3DA0RU, PA/DL1ABC/P; not 5NN or 599.
bool looks_like_call(const std::string& word) {
    if (word.size() < 3 || word.size() > 12) return false;
    bool digit_after_letter = false;
    for (size_t i = 0; i < word.size(); ++i) {
        // The ctype functions need an unsigned char value: a negative char would be undefined
        // behaviour.
        const auto u = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(u) && word[i] != '/') return false;
        // In 9A1A the 1 follows an A and counts; in 5NN the only digit comes first, so the word
        // fails.
        if (i > 0 && std::isdigit(u) && std::isalpha(static_cast<unsigned char>(word[i - 1]))) digit_after_letter = true;
    }
    return digit_after_letter && std::isalpha(static_cast<unsigned char>(word.back())) && word.front() != '/';
}

}  // namespace

std::string cq_caller(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "CQ" && words[i] != "TEST") continue;
        // In "CQ CQ DE DL1ABC" j steps over the second CQ and DE to the call sign. If the word
        // reached is no call sign, the outer loop tries the next CQ or TEST, so "CQ 599 CQ K1A"
        // still gives K1A. The match is on capitals only.
        size_t j = i + 1;
        while (j < words.size() && (words[j] == "CQ" || words[j] == "DE" || words[j] == "TEST" || words[j] == "DX")) ++j;
        if (j < words.size() && looks_like_call(words[j])) return words[j];
    }
    return {};
}

std::string spot_line(const std::string& spotter, double khz, const std::string& call, double snr_db, double wpm,
                      int utc_minutes) {
    // snprintf cuts a line that would not fit, so a long spotter name cannot overrun the buffer.
    char line[160];
    // 754 minutes print as 1234Z: 754 / 60 = 12 and 754 % 60 = 34.
    std::snprintf(line, sizeof line, "DX de %s-#:  %.1f  %s  CW %.0f dB %.0f WPM CQ  %02d%02dZ", spotter.c_str(), khz,
                  call.c_str(), snr_db, wpm, utc_minutes / 60, utc_minutes % 60);
    return line;
}

SkimListener::SkimListener(const ToolOptions& opts, std::FILE* text)
    : skimmer_(std::make_unique<Skimmer>()), text_(text), dial_(opts.dial), call_(opts.call) {}

void SkimListener::after_block(FilterPath& path, bool last) {
    // The block's input as it came, before the band-pass (and, with --nb, after the blanker).
    skimmer_->process(path.filter_input, kBlockLength);
    // Has to follow the last block's samples and precede the loop, so that lines completed by
    // finish() are still printed in this call.
    if (last) skimmer_->finish();
    SkimLine line;
    bool wrote = false;
    while (skimmer_->take(line)) {
        print(line);
        wrote = true;
    }
    // One flush for the whole batch lets a reader at the other end of a pipe see the lines without
    // a flush for each.
    if (wrote) std::fflush(text_);
}

void SkimListener::print(const SkimLine& line) {
    std::fprintf(text_, "%8.1f s  %7.1f Hz  %3.0f WPM  %+4.0f dB  %s\n", line.seconds, line.pitch_hz, line.wpm,
                 line.snr_db, line.text.data());
    ++lines_;
    // A dial of 0 turns spots off; the decoded line above is printed and counted either way.
    if (dial_ == 0) return;
    const std::string caller = cq_caller(line.text.data());
    // insert() reports false for a call sign already in the set, so a caller's later lines print
    // without another spot.
    if (caller.empty() || !spotted_.insert(caller).second) return;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The dial is in Hz: 7030000 with a pitch of 600 Hz gives 7030.6 kHz.
    const double khz = (static_cast<double>(dial_) + line.pitch_hz) / 1000.0;
    std::fprintf(text_, "%s\n", spot_line(call_, khz, caller, line.snr_db, line.wpm, utc.tm_hour * 60 + utc.tm_min).c_str());
    ++spots_;
}

}  // namespace vortane
