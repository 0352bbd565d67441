// SPDX-License-Identifier: GPL-3.0-or-later
// vortane-filter --skim as a user runs it, on bands of Morse keyed by ebook2cw
// at several pitches and speeds in sox's white noise: every signal found and
// its text copied, nothing on noise or a carrier alone, spots for stations
// calling CQ.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/cw_signals.h"
#include "tests/tools/filter_run.h"
#include "tools/skim_listener.h"

namespace vortane {
namespace {

using test::ScratchDir;

using test::ProgramRun;
using test::run_program;

// One line of --skim's output.
struct Line {
    double seconds, pitch, wpm, snr;
    std::string text;
};

// Parses the text lines of a skim run in the order printed. For example " 3.2 s  640 Hz  25 WPM
// +12 dB  THE QUICK" gives 3.2, 640, 25, 12 and "THE QUICK". The sign before the dB figure and the
// two spaces after it are required.
std::vector<Line> skim_lines(const std::string& out) {
    static const std::regex kLine(R"(^ *([0-9.]+) s +([0-9.]+) Hz +([0-9]+) WPM +([-+][0-9]+) dB  (.+)$)");
    std::vector<Line> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        // Spots share standard output with the text lines and have their own format, so they are
        // passed over.
        if (l.rfind("DX de ", 0) == 0) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, kLine)) << "not a skim line: " << l;
        // A line that does not match has already failed the test above; its groups are missing,
        // and std::stod would throw on them.
        if (m.empty()) continue;
        lines.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return lines;
}

// Fewest insertions, deletions and substitutions that turn a into b, kept in a single row. Before
// row i is worked out, row[j] holds the distance from the first i - 1 characters of a to the first
// j of b. For "AB" and "B" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten: it is the diagonal neighbour of the next column.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Four stations at this peak add up to at most 8000, which leaves room for the noise before
// write_mix clamps at 16 bits.
constexpr double kPeak = 2000.0;

struct Station {
    // Also the key under which expect_copied gathers the text, so pitches must differ, and by at
    // least 20 Hz for a line to fit one station only.
    int hz;
    int wpm;
    std::string text;
};

// The stations keyed at once, each at kPeak, in white noise that puts each
// snr_db above the noise in 500 Hz; the file is "band.wav".
void write_band(const ScratchDir& dir, const std::vector<Station>& stations, double snr_db) {
    std::vector<double> band;
    for (const Station& s : stations) {
        // Each call reuses the same file names in dir, which works because the samples are
        // returned in memory. All stations start keying after the same second of silence.
        const auto cw = test::keyed(dir, s.text, s.wpm, s.hz, kPeak);
        if (band.size() < cw.size()) band.resize(cw.size(), 0.0);
        for (size_t k = 0; k < cw.size(); ++k) band[k] += cw[k];
    }
    // At 3 dB this is an RMS of about 3204: the ratio holds in 500 Hz, while the noise spreads
    // over 5120 Hz.
    const auto noise = test::white_noise(dir, static_cast<double>(band.size()) / test::kCwRate + 1.0,
                                         test::noise_rms_for(kPeak, snr_db, 500.0));
    test::write_mix(dir.file("band.wav"), band, noise);
}

// Every station's text from the lines at its pitch (within 10 Hz), and no
// line at any other pitch.
void expect_copied(const std::vector<Station>& stations, const std::vector<Line>& lines, double max_error,
                   double snr_db) {
    std::map<int, std::string> copy;
    for (const Line& l : lines) {
        // Takes the first station within reach, not the nearest.
        const auto at = std::find_if(stations.begin(), stations.end(),
                                     [&](const Station& s) { return std::abs(l.pitch - s.hz) < 10.0; });
        if (at == stations.end()) {
            ADD_FAILURE() << "a line at " << l.pitch << " Hz, where no station keys: " << l.text;
            continue;
        }
        std::string& text = copy[at->hz];
        // A station's text may come in several lines; they are joined by a space in printed order
        // and compared as one text.
        text += (text.empty() ? "" : " ") + l.text;
        // Checked on every line, so this function suits only stations that keep one speed. At 20
        // WPM, 17 to 23 passes.
        EXPECT_NEAR(l.wpm, at->wpm, 0.15 * at->wpm) << l.text;
        EXPECT_NEAR(l.snr, snr_db, 3.0) << l.text;
    }
    for (const Station& s : stations) {
        // A station with no lines gets an empty text here, so its error is 1 and the check fails
        // instead of being skipped.
        const std::string& got = copy[s.hz];
        // Extra characters count as well as missing ones. With a limit of 0.1, the 43 characters
        // of "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG" allow 4 edits.
        const double error = static_cast<double>(edit_distance(got, s.text)) / static_cast<double>(s.text.size());
        EXPECT_LE(error, max_error) << s.hz << " Hz copied '" << got << "' for '" << s.text << "'";
    }
}

TEST(Skim, CopiesEverySignalInABand) {
    const std::vector<Station> stations = {
        {520, 18, "CQ CQ DE DL1ABC DL1ABC K"},
        {640, 25, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"},
        {1150, 32, "TEST W1AW W1AW TEST 5NN"},
        {2300, 22, "RST 579 NAME JOE QTH BOSTON"},
    };
    for (const double snr : {12.0, 3.0}) {
        SCOPED_TRACE(snr);
        ScratchDir dir;
        write_band(dir, stations, snr);
        const ProgramRun run = run_program(dir, "--skim band.wav");
        ASSERT_EQ(run.code, 0) << run.err;
        expect_copied(stations, skim_lines(run.out), 0.1, snr);
    }
}

TEST(Skim, TwoStationsCloseTogetherEachCopyTheirOwn) {
    // The texts share no word, so copy that strays to the other pitch shows up as errors there.
    const std::vector<Station> stations = {{700, 20, "PARIS PARIS PARIS"}, {800, 28, "MORSE CODE TEST"}};
    ScratchDir dir;
    write_band(dir, stations, 10.0);
    const ProgramRun run = run_program(dir, "--skim band.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    expect_copied(stations, skim_lines(run.out), 0.1, 10.0);
}

TEST(Skim, FollowsASpeedChangeBesideAnotherStation) {
    ScratchDir dir;
    // The |w marks are part of this text and the speed varies, so expect_copied cannot be used;
    // the copy is gathered by pitch below.
    write_band(dir, {{900, 15, "SLOW TEXT HERE |w34 NOW FAST TEXT |w15 AND SLOW AGAIN"}, {1000, 25, "PARIS PARIS"}},
               10.0);
    const ProgramRun run = run_program(dir, "--skim band.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    std::string copy;
    for (const Line& l : skim_lines(run.out)) {
        if (std::abs(l.pitch - 900.0) < 10.0) copy += l.text + " ";
    }
    // The character at each change may go astray while the new speed is learnt.
    for (const std::string part : {"SLOW TEXT HERE", "FAST TEXT", "SLOW AGAIN"}) {
        EXPECT_NE(copy.find(part), std::string::npos) << copy;
    }
    // The neighbour 100 Hz up must not leak into this copy; its own lines are not checked here.
    EXPECT_EQ(copy.find("PARIS"), std::string::npos) << copy;
}

TEST(Skim, PrintsNothingOnNoiseACarrierOrNoiseSteps) {
    ScratchDir dir;
    const auto noise = test::white_noise(dir, 60.0, 3000.0);
    // Must come before the shell commands, which mix this file with the tone. The mix is trimmed
    // to 30 s because the noise outlasts the tone, and the rest would be noise alone.
    test::write_mix(dir.file("noise.wav"), noise, {});
    test::run_shell("cd '" + dir.path().string() +
                    "' && sox -D -n -r 10240 -c 1 -b 16 tone.wav synth 30 sine 900 vol 0.1 && "
                    "sox -D -m tone.wav noise.wav -b 16 carrier.wav trim 0 30 && "
                    // Noise that steps 10 dB up and down every 5 s.
                    "sox -D -R -n -r 10240 -c 1 -b 16 low.wav synth 5 whitenoise vol 0.02 && "
                    "sox -D -R -n -r 10240 -c 1 -b 16 high.wav synth 5 whitenoise vol 0.063 && "
                    "sox low.wav high.wav low.wav high.wav low.wav high.wav steps.wav");
    for (const std::string file : {"noise.wav", "carrier.wav", "steps.wav"}) {
        const ProgramRun run = run_program(dir, "--skim " + file);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "") << file;
        // The closing note shows that the run got to its end and counted no lines, so the empty
        // output is a result and not a run cut short.
        EXPECT_NE(run.err.find("skimmed 0 lines"), std::string::npos) << run.err;
    }
}

TEST(Skim, SpotsAStationCallingCq) {
    ScratchDir dir;
    write_band(dir, {{700, 25, "CQ CQ DE DL1ABC DL1ABC K"}, {1300, 20, "DE K1ABC UR 599"}}, 15.0);
    const ProgramRun run = run_program(dir, "--skim --dial 14025000 --call N0CALL band.wav");
    ASSERT_EQ(run.code, 0) << run.err;
    // The spot frequency is dial plus pitch in kHz: 14025000 + 700 Hz gives 14025.7. The ranges
    // allow 10 to 19 dB around the 15 dB set and 24 to 26 WPM around 25, and the time can be any
    // since it is not fixed by the test.
    const std::regex spot(R"(DX de N0CALL-#:  14025\.7  DL1ABC  CW 1[0-9] dB 2[4-6] WPM CQ  [0-2][0-9][0-5][0-9]Z)");
    int spots = 0;
    std::istringstream in(run.out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("DX de", 0) != 0) continue;
        ++spots;
        EXPECT_TRUE(std::regex_match(l, spot)) << l;
    }
    // Exactly one, although the station sends both CQ and its call twice.
    EXPECT_EQ(spots, 1) << run.out;  // K1ABC does not call CQ
}

TEST(Skim, FindsTheCallerAfterCqOrTest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CQ CQ DE DL1ABC DL1ABC K", "DL1ABC"},
        {"CQ TEST W1AW", "W1AW"},
        {"TEST DE 9A1A 9A1A", "9A1A"},
        {"CQ DX DE 3DA0RU", "3DA0RU"},
        {"QRZ CQ PA/DL1ABC/P", "PA/DL1ABC/P"},
        {"DE DL1ABC K", ""},     // answering, not calling
        {"CQ CQ CQ", ""},
        {"CQ 5NN TU", ""},       // a report, not a call
        {"CQ DE DL1", ""},
    };
    // The cases cover calls with and without DE before them, calls that start with a digit, and a
    // call with parts before and after it, which must come back whole.
    for (const auto& [text, call] : cases) EXPECT_EQ(cq_caller(text), call) << text;
}

TEST(Skim, RefusesWhatCannotWork) {
    ScratchDir dir;
    // One second of silence is a valid input, so each refusal is down to the options.
    test::write_mix(dir.file("in.wav"), std::vector<double>(10240, 0.0), {});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--skim --dial 14025000 in.wav", "spots need both --dial and --call"},
        {"--skim --call N0CALL in.wav", "spots need both --dial and --call"},
        {"--dial 14025000 --call N0CALL in.wav out.wav", "--dial and --call go with --skim"},
        {"--skim --decode --cw 400 in.wav", "--skim and --decode both write"},
        {"--skim in.wav -", "OUTPUT cannot be '-'"},
        {"--skim --dial 99 --call N0CALL in.wav", "--dial: '99' is outside"},
        {"--skim --dial 14025000 --call 'N0 CALL' in.wav", "is not a call sign"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramRun run = run_program(dir, args);
        EXPECT_EQ(run.code, 2) << args;
        // Looks for a part of the message, so each case must fail for its own reason; rewording a
        // message in the program means changing it here too.
        EXPECT_NE(run.err.find(message), std::string::npos) << args << ": " << run.err;
    }
}

}  // namespace
}  // namespace vortane
