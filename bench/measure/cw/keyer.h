// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A keyer for the CW benches: text to the key's level (0..1) per sample at
// 10240 Hz, PARIS timing, 5 ms raised-cosine ramps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace vortane::bench {

inline const char* morse_of(char c) {
    static const char* const kLetters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                           ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                           "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    static const char* const kDigits[] = {"-----", ".----", "..---", "...--", "....-",
                                          ".....", "-....", "--...", "---..", "----."};
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == '/') return "-..-.";
    if (c == '?') return "..--..";
    return nullptr;
}

// Appends the keying of text (upper case, words split by spaces) at wpm.
inline void key_text(std::vector<double>& key, const std::string& text, double wpm, int rate = 10240) {
    const int dot = static_cast<int>(std::lround(1.2 / wpm * rate));
    const int ramp = rate * 5 / 1000;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            key.insert(key.end(), static_cast<size_t>(4 * dot), 0.0);  // with the character gap: seven dots
            continue;
        }
        const char* code = morse_of(text[i]);
        if (code == nullptr) continue;
        for (const char* e = code; *e != 0; ++e) {
            const int n = (*e == '-' ? 3 : 1) * dot;
            for (int k = 0; k < n; ++k) {
                const double up = std::min({1.0, (k + 0.5) / ramp, (n - k - 0.5) / ramp});
                key.push_back(0.5 - 0.5 * std::cos(std::numbers::pi * up));
            }
            key.insert(key.end(), static_cast<size_t>(dot), 0.0);
        }
        key.insert(key.end(), static_cast<size_t>(2 * dot), 0.0);
    }
}

// Edit distance between two strings, for character error rates.
inline int edit_distance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace vortane::bench
