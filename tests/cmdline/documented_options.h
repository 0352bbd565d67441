// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options a program's --help lists and the ones its manual page
// documents, for the tests that hold the two together.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vortane::test {

// Options at the start of a --help line, in the option column (two spaces in):
// "  -h, --help   this text" gives -h and --help.
inline std::set<std::string> help_options(const std::string& help) {
    static const std::regex line(R"(^  (-{1,2}[a-z][a-z0-9-]*)(?:, (-{1,2}[a-z][a-z0-9-]*))?)");
    std::set<std::string> out;
    std::istringstream in(help);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        out.insert(m[1]);
        if (m[2].matched) out.insert(m[2]);
    }
    return out;
}

// Roff to plain text: font changes out, escaped dashes as dashes.
inline std::string plain_roff(const std::string& text) {
    const std::string no_fonts = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(no_fonts, std::regex(R"(\\-)"), "-");
}

inline std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every long option named anywhere in text, prose included ("--nr2-level").
inline std::set<std::string> long_options_mentioned(const std::string& text) {
    static const std::regex option(R"(--[a-z][a-z0-9-]*)");
    std::set<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) out.insert(it->str());
    return out;
}

// Options in the tags (the line after .TP) of the OPTIONS section of a
// manual page's source: ".BR \-h \", \" \-\-help" gives -h and --help.
inline std::set<std::string> man_page_options(const std::string& path) {
    std::ifstream file(path);
    static const std::regex option(R"((?:^|[\s"(])(-{1,2}[a-z][a-z0-9-]*))");
    std::set<std::string> out;
    bool in_options = false;
    bool tag_next = false;
    for (std::string text; std::getline(file, text);) {
        if (text.rfind(".SH", 0) == 0) in_options = text == ".SH OPTIONS";
        if (!in_options) continue;
        if (text == ".TP") {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        text = std::regex_replace(plain_roff(text), std::regex(R"(^\.[A-Z]+ )"), "");
        for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) out.insert((*it)[1]);
    }
    return out;
}

// The names in a and not in b, for a failure message.
inline std::string missing_from(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string out;
    for (const std::string& name : a) {
        if (!b.count(name)) out += name + " ";
    }
    return out;
}

}  // namespace vortane::test
