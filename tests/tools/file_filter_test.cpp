// SPDX-License-Identifier: GPL-3.0-or-later
// The file tool end to end through its library: real files in, real files
// out, checked against the filter core run directly.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/level_control.h"
#include "dsp/min_phase.h"
#include "dsp/sharp_design.h"
#include "tools/filter_choice.h"
#include "tools/filter_tool.h"
#include "tests/tools/sound_test_files.h"

namespace vortane {
namespace {

using test::ScratchDir;

// Runs the tool in-process; returns the exit code, stdout and stderr.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun run_tool(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ToolRun r;
    r.code = run_filter_tool(args, out, err, false);
    auto slurp = [](std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

std::vector<int16_t> noise(size_t n, int amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> v(n);
    for (auto& s : v) s = static_cast<int16_t>(d(gen));
    return v;
}

std::vector<int16_t> interleave(const std::vector<std::vector<int16_t>>& channels) {
    std::vector<int16_t> out;
    for (size_t k = 0; k < channels[0].size(); ++k) {
        for (const auto& c : channels) out.push_back(c[k]);
    }
    return out;
}

std::vector<int16_t> as_int16(const std::vector<double>& v) {
    std::vector<int16_t> out;
    for (double x : v) out.push_back(static_cast<int16_t>(x));
    return out;
}

// A stereo 10240 Hz file through the CW 400 preset gives, on both output
// channels, exactly the core filter's 400..800 Hz set with the x5 gain over
// the input's second channel, whatever the length; the closing line counts
// the blocks the core takes above 32000.
TEST(FileFilter, StereoAt10240MatchesTheFilterCoreSampleBySample) {
    const double pi = std::acos(-1.0);
    // 20000 frames span several read chunks as well as blocks.
    for (size_t frames : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}, size_t{20000}}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        ScratchDir dir;
        // Second channel: a 600 Hz tone growing from quiet to loud (x5 takes
        // the later blocks past full scale, where the output saturates) plus noise.
        std::vector<int16_t> second = noise(frames, 300, 7);
        for (size_t k = 0; k < frames; ++k) {
            const double amp = 9000.0 * static_cast<double>(k) / static_cast<double>(frames);
            second[k] = static_cast<int16_t>(second[k] + std::lround(amp * std::sin(2 * pi * 600.0 * k / 10240.0)));
        }
        const std::vector<int16_t> first = noise(frames, 20000, 99);  // must not matter
        test::write_sound16(dir.file("in.wav"), 10240, 2, interleave({first, second}));

        const ToolRun run = run_tool({"--cw", "400", dir.file("in.wav"), dir.file("out.wav")});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");

        int64_t clipped = 0;
        const std::vector<int16_t> expected =
            test::reference_filter(second, test::design_band(400, 800), 400, &clipped);
        const test::Sound out = test::read_sound(dir.file("out.wav"));
        EXPECT_EQ(out.rate, 10240);
        ASSERT_EQ(out.channels, 2);
        ASSERT_EQ(out.frames(), static_cast<int64_t>(frames));
        EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        size_t mismatches = 0;
        for (size_t k = 0; k < frames; ++k) {
            for (int c = 0; c < 2; ++c) mismatches += out.at(static_cast<int64_t>(k), c) != expected[k] ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);

        EXPECT_EQ(run.out, std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") + " clipped" +
                               (clipped > 0 ? " (use --agc or --volume -6)" : "") + "\n");
        if (frames == 20000) {
            EXPECT_GT(clipped, 1) << "the loud end should clip";
        }
    }
}

// Which channel is filtered and how the output is laid out: as many channels
// as INPUT has, each the filtered signal, unless --mono or -c before OUTPUT
// say otherwise.
TEST(FileFilter, ChannelChoiceAndOutputLayout) {
    struct Case {
        int in_channels;
        std::vector<std::string> options;
        std::vector<std::string> before_output;
        int filtered;  // 0-based input channel expected to be filtered
        int out_channels;
    };
    const std::vector<Case> cases = {
        {1, {}, {}, 0, 1},
        {1, {}, {"-c", "2"}, 0, 2},
        {1, {"--mono"}, {}, 0, 1},
        {2, {}, {}, 1, 2},
        {2, {"--mono"}, {}, 1, 1},
        {2, {}, {"-c", "1"}, 1, 1},
        {2, {"--channel", "1"}, {}, 0, 2},
        {3, {}, {}, 1, 3},
        {3, {"--channel=3", "--mono"}, {}, 2, 1},
    };
    const Taps taps = test::design_band(100, 4000);  // the start-up filter
    for (const Case& c : cases) {
        std::string name = std::to_string(c.in_channels) + " channels";
        for (const auto& o : c.options) name += " " + o;
        for (const auto& o : c.before_output) name += " " + o;
        SCOPED_TRACE(name);
        ScratchDir dir;
        std::vector<std::vector<int16_t>> channels;
        for (int ch = 0; ch < c.in_channels; ++ch) channels.push_back(noise(3000, 8000, 10 + ch));
        test::write_sound16(dir.file("in.flac"), 10240, c.in_channels, interleave(channels),
                            SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

        std::vector<std::string> args = c.options;
        args.push_back(dir.file("in.flac"));
        args.insert(args.end(), c.before_output.begin(), c.before_output.end());
        args.push_back(dir.file("out.wav"));
        const ToolRun run = run_tool(args);
        ASSERT_EQ(run.code, 0) << run.err;

        const std::vector<int16_t> expected = test::reference_filter(channels[c.filtered], taps, 0);
        const test::Sound out = test::read_sound(dir.file("out.wav"));
        ASSERT_EQ(out.channels, c.out_channels);
        for (int ch = 0; ch < c.out_channels; ++ch) EXPECT_EQ(as_int16(out.channel(ch)), expected) << "channel " << ch;
    }
}

// A filtered channel that is silent while another carries sound gets one
// warning that names the other and --channel; the output is still made.
TEST(FileFilter, SilentFilteredChannelIsNamedWithTheOneToChoose) {
    const std::vector<int16_t> sound = noise(3000, 8000, 3);
    const std::vector<int16_t> silence(3000, 0);
    std::vector<int16_t> dither(3000);
    for (size_t k = 0; k < dither.size(); ++k) dither[k] = static_cast<int16_t>(static_cast<int>(k % 3) - 1);
    const std::vector<int16_t> faint = noise(3000, 40, 4);  // below the level that counts as sound
    const struct {
        const char* name;
        std::vector<std::vector<int16_t>> channels;
        std::vector<std::string> options;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"left only, the default right filtered", {sound, silence}, {},
         "input channel 2, the one filtered, is silent while channel 1 is not: choose it with --channel 1"},
        {"left only, with dither on the right", {sound, dither}, {}, "choose it with --channel 1"},
        {"left only, left chosen", {sound, silence}, {"--channel", "1"}, nullptr},
        {"sound on both", {sound, noise(3000, 8000, 5)}, {}, nullptr},
        {"silent on both", {silence, silence}, {}, nullptr},
        {"faint on the left only", {faint, silence}, {}, nullptr},
        {"third of three", {silence, silence, sound}, {}, "choose it with --channel 3"},
        {"silent mono", {silence}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), 10240, static_cast<int>(c.channels.size()), interleave(c.channels));
        std::vector<std::string> args = c.options;
        args.push_back("-q");
        args.push_back(dir.file("in.wav"));
        args.push_back(dir.file("out.wav"));
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.code, 0);
        if (c.warning == nullptr) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind("vortane-filter: warning: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(test::read_sound(dir.file("out.wav")).frames(), 3000);
    }
}

// The noise-fighting options run the window's stages on the recording: a
// steady 1000 Hz carrier next to a 600 Hz tone behind CW 800 is taken out by a
// notch on it, the tone stays; the peaking filter lifts the tone at the pitch;
// the tracking notches take the carrier out and keep the tone at the pitch in
// CW, and take the carrier out behind SSB;
// with no option the output is the plain band-pass.
TEST(FileFilter, NoiseFightingOptionsRunTheStages) {
    constexpr int kRate = 10240;
    constexpr size_t kFrames = 3 * kRate;
    const double pi = std::acos(-1.0);
    std::vector<int16_t> mono(kFrames);
    for (size_t n = 0; n < kFrames; ++n) {
        mono[n] = static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * pi * 600.0 * n / kRate) +
                                                   3000.0 * std::sin(2 * pi * 1000.0 * n / kRate)));
    }
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), kRate, 1, mono);

    struct Levels {
        double tone;
        double carrier;
    };
    auto levels = [&](std::vector<std::string> args, std::vector<std::string> band = {"--cw", "800"}) {
        args.insert(args.begin(), band.begin(), band.end());  // CW 800: 200..1000 Hz, the carrier on the upper edge
        args.push_back("--mono");
        args.push_back(dir.file("in.wav"));
        args.push_back(dir.file("out.wav"));
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.code, 0) << run.err;
        const std::vector<double> out = test::read_sound(dir.file("out.wav")).channel(0);
        const size_t from = kRate, to = 3 * kRate;  // after the first second
        return Levels{std::abs(test::tone_at(out, from, to, 600.0, kRate)),
                      std::abs(test::tone_at(out, from, to, 1000.0, kRate))};
    };
    auto db = [](double a, double b) { return 20.0 * std::log10(a / b); };

    const Levels plain = levels({});
    ASSERT_GT(plain.carrier, 0.01);
    const Levels notched = levels({"--notch", "1000"});
    EXPECT_LT(db(notched.carrier, plain.carrier), -40.0);
    EXPECT_GT(db(notched.tone, plain.tone), -1.0);
    const Levels auto_cw = levels({"--auto-notch"});  // pitch 600 Hz
    EXPECT_LT(db(auto_cw.carrier, plain.carrier), -40.0);
    EXPECT_NEAR(db(auto_cw.tone, plain.tone), 0.0, 0.5);
    const Levels voice = levels({}, {"--ssb", "2400"});
    const Levels auto_voice = levels({"--auto-notch"}, {"--ssb", "2400"});
    EXPECT_LT(db(auto_voice.carrier, voice.carrier), -20.0);
    const Levels peaked = levels({"--apf", "--apf-gain", "12"});
    EXPECT_NEAR(db(peaked.tone, plain.tone), 12.0, 0.5);
    EXPECT_LT(std::abs(db(peaked.carrier, plain.carrier)), 1.0);
}

// The level and stereo options: --volume scales, --agc brings a loud tone to
// its level with nothing clipped where the plain path clips, and --binaural
// writes the pair (right a quarter period behind left, same level) at 10240 Hz
// and through the converters at 48000 Hz; with --mono it is refused.
TEST(FileFilter, LevelAndBinauralOptions) {
    const double pi = std::acos(-1.0);
    ScratchDir dir;
    for (int rate : {10240, 48000}) {
        const size_t frames = 2 * static_cast<size_t>(rate);
        std::vector<int16_t> mono(frames);
        for (size_t n = 0; n < frames; ++n) {
            mono[n] = static_cast<int16_t>(std::lround(20000.0 * std::sin(2 * pi * 600.0 * n / rate)));
        }
        test::write_sound16(dir.file("in.wav"), rate, 1, mono);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--cw", "400"});  // x5: the plain output clips
            args.push_back(dir.file("in.wav"));
            args.push_back(dir.file("out.wav"));
            const ToolRun r = run_tool(args);
            EXPECT_EQ(r.code, 0) << r.err;
            return std::make_pair(r.out, test::read_sound(dir.file("out.wav")));
        };
        const size_t from = frames / 2, to = frames;
        auto level = [&](const test::Sound& s, int ch) { return test::tone_at(s.channel(ch), from, to, 600.0, rate); };
        auto db = [](double a, double b) { return 20.0 * std::log10(a / b); };
        SCOPED_TRACE(rate);

        const auto [plain_text, plain] = run({});
        EXPECT_NE(plain_text, "0 samples clipped\n");
        const auto [quiet_text, quiet] = run({"--volume", "-20"});
        EXPECT_EQ(quiet_text, "0 samples clipped\n");
        const auto [agc_text, agc] = run({"--agc"});
        EXPECT_EQ(agc_text, "0 samples clipped\n");
        EXPECT_NEAR(db(std::abs(level(agc, 0)), LevelControl::kAgcLevel), 0.0, 1.0);
        // -20 dB of the unclipped level: 20000 x 5 at the pitch.
        EXPECT_NEAR(db(std::abs(level(quiet, 0)), 100000.0), -20.0, 0.5);

        const auto [pair_text, pair] = run({"--volume", "-20", "--binaural"});
        ASSERT_EQ(pair.channels, 2);
        EXPECT_EQ(pair.frames(), static_cast<int64_t>(frames));
        const std::complex<double> left = level(pair, 0), right = level(pair, 1);
        EXPECT_NEAR(db(std::abs(right), std::abs(left)), 0.0, 0.5);
        EXPECT_NEAR(std::remainder(std::arg(left / right) * 180.0 / pi, 360.0), 90.0, 5.0);
    }
    const ToolRun refused = run_tool({"--binaural", "--mono", dir.file("in.wav"), dir.file("out2.wav")});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--binaural"), std::string::npos) << refused.err;
}

// The output container follows the extension; lossless ones carry exactly
// the samples of the WAV output.
TEST(FileFilter, OutputFormatFollowsTheExtension) {
    ScratchDir dir;
    test::write_sound16(dir.file("in.wav"), 10240, 2, noise(2 * 4000, 6000, 3));
    ASSERT_EQ(run_tool({"--ssb", "2400", dir.file("in.wav"), dir.file("ref.wav")}).code, 0);
    const test::Sound ref = test::read_sound(dir.file("ref.wav"));

    const struct {
        const char* name;
        int format;
        bool lossless;
    } outputs[] = {
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
        {"OUT.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        const ToolRun run = run_tool({"--ssb", "2400", dir.file("in.wav"), dir.file(o.name)});
        ASSERT_EQ(run.code, 0) << run.err;
        const test::Sound out = test::read_sound(dir.file(o.name));
        EXPECT_EQ(out.format, o.format);
        EXPECT_EQ(out.rate, 10240);
        EXPECT_EQ(out.frames(), ref.frames());
        if (o.lossless) {
            EXPECT_EQ(out.samples, ref.samples);
        }
    }
}

// Samples that are not 16-bit are scaled, rounded to the nearest 16-bit
// value (halves away from zero) and clamped before filtering.
TEST(FileFilter, FloatInputIsRoundedAndClampedTo16Bit) {
    ScratchDir dir;
    const std::vector<double> in16 = {100.5, -100.5, 100.49, -0.4, 40000.0, -40000.0, 32767.6, 12345.0};
    const std::vector<int16_t> rounded = {101, -101, 100, 0, 32767, -32768, 32767, 12345};
    std::vector<double> in;
    std::vector<int16_t> expected_in;
    for (int rep = 0; rep < 300; ++rep) {
        for (size_t i = 0; i < in16.size(); ++i) {
            in.push_back(in16[i] / 32768.0);
            expected_in.push_back(rounded[i]);
        }
    }
    test::write_sound_float(dir.file("in.wav"), 10240, 1, in);
    const ToolRun run = run_tool({"--mono", dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.code, 0) << run.err;
    const test::Sound out = test::read_sound(dir.file("out.wav"));
    EXPECT_EQ(as_int16(out.channel(0)), test::reference_filter(expected_in, test::design_band(100, 4000), 0));
}

// A file at another rate goes to 10240 Hz and back: a tone in the pass band
// keeps its level and comes out only with the filter's own delay; a tone
// outside it loses at least 40 dB; the output keeps the input's rate and length.
TEST(FileFilter, OtherRatesAreConvertedAndFiltered) {
    const double pi = std::acos(-1.0);
    const double in_band = 1000, out_band = 3500, amp = 6000;
    for (int rate : {8000, 22050, 48000}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        const size_t frames = 2 * static_cast<size_t>(rate) + 7;
        std::vector<int16_t> in(frames);
        for (size_t k = 0; k < frames; ++k) {
            const double t = static_cast<double>(k) / rate;
            in[k] = static_cast<int16_t>(
                std::lround(amp * std::cos(2 * pi * in_band * t) + amp * std::cos(2 * pi * out_band * t)));
        }
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), rate, 1, in);
        const ToolRun run = run_tool({"--ssb", "2400", "--mono", dir.file("in.wav"), dir.file("out.wav")});
        ASSERT_EQ(run.code, 0) << run.err;

        const test::Sound out = test::read_sound(dir.file("out.wav"));
        EXPECT_EQ(out.rate, rate);
        ASSERT_EQ(out.frames(), static_cast<int64_t>(frames));
        // Away from the start and the end, where the filter and converters settle.
        const std::vector<double> y = out.channel(0);
        const size_t begin = static_cast<size_t>(rate) / 10, end = frames - begin;
        const std::complex<double> pass = test::tone_at(y, begin, end, in_band, rate);
        const std::complex<double> stop = test::tone_at(y, begin, end, out_band, rate);
        EXPECT_NEAR(20 * std::log10(std::abs(pass) / amp), 0.0, 0.5);
        EXPECT_LT(20 * std::log10(std::abs(stop) / amp), -40.0);
        // The 200-tap filter delays by 99.5 samples at 10240 Hz; the converters add nothing.
        const double want_phase = -2 * pi * in_band * 99.5 / 10240.0;
        const double phase_error = std::remainder(std::arg(pass) - want_phase, 2 * pi);
        EXPECT_NEAR(phase_error, 0.0, 0.05) << "a time shift of " << phase_error / (2 * pi * in_band) * 1e6 << " us";
        // The converters' last samples are flushed out: the tone lasts to the end.
        const size_t tail_end = frames - static_cast<size_t>(rate) / 50;  // 20 ms before the end
        const size_t tail_begin = tail_end - static_cast<size_t>(rate) / 25;  // 40 ms long
        EXPECT_NEAR(20 * std::log10(std::abs(test::tone_at(y, tail_begin, tail_end, in_band, rate)) / amp), 0.0, 1.0);
    }
}

// A NaN or infinite sample counts as silence or full scale of its sign before
// any rate conversion: the output is exactly that of the file with the sample
// replaced so, instead of a stretch silenced around it by the converters.
TEST(FileFilter, NonFiniteSamplesAreReplacedBeforeConversion) {
    const double pi = std::acos(-1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double bad;
        double stands_for;
    } cases[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"+Inf", inf, 1.0},
        {"-Inf", -inf, -1.0},
    };
    for (int rate : {48000, 10240}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + c.name);
            const size_t frames = static_cast<size_t>(rate);
            std::vector<double> in(frames);
            for (size_t k = 0; k < frames; ++k) in[k] = 0.2 * std::sin(2 * pi * 1000.0 * k / rate);
            ScratchDir dir;
            in[frames / 2] = c.bad;
            test::write_sound_float(dir.file("bad.wav"), rate, 1, in);
            in[frames / 2] = c.stands_for;
            test::write_sound_float(dir.file("good.wav"), rate, 1, in);

            ASSERT_EQ(run_tool({"--mono", dir.file("bad.wav"), dir.file("bad-out.wav")}).code, 0);
            ASSERT_EQ(run_tool({"--mono", dir.file("good.wav"), dir.file("good-out.wav")}).code, 0);
            const std::vector<double> bad = test::read_sound(dir.file("bad-out.wav")).channel(0);
            const std::vector<double> good = test::read_sound(dir.file("good-out.wav")).channel(0);
            ASSERT_EQ(bad.size(), frames);
            size_t differing = 0;
            for (size_t k = 0; k < frames; ++k) differing += bad[k] != good[k] ? 1 : 0;
            EXPECT_EQ(differing, 0u);
        }
    }
}

// Short files at another rate still come out with the input's length.
TEST(FileFilter, ConvertedOutputHasTheInputLength) {
    for (size_t frames : {size_t{0}, size_t{1}, size_t{47}, size_t{4801}}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        ScratchDir dir;
        test::write_sound16(dir.file("in.wav"), 44100, 2, noise(2 * frames, 3000, 5));
        const ToolRun run = run_tool({dir.file("in.wav"), dir.file("out.flac")});
        ASSERT_EQ(run.code, 0) << run.err;
        const test::Sound out = test::read_sound(dir.file("out.flac"));
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.frames(), static_cast<int64_t>(frames));
    }
}

// Each filter option leads, through the window's own control code, to the
// band and gain the window gives for the same buttons, bars and pitch.
TEST(FilterChoice, OptionsGiveTheWindowsBands) {
    struct Case {
        std::vector<std::string> options;
        double low, high;  // the designed band, after limiting to 100..4000
        bool gain;         // x5 narrow-CW gain
        int32_t mode;
    };
    const std::vector<Case> cases = {
        {{}, 100, 4000, false, mode_bypass},
        {{"--bypass"}, 100, 4000, false, mode_bypass},
        {{"--cw", "800", "--pitch", "300"}, 100, 700, false, mode_cw},  // asks for -100..700
        {{"--cw", "400"}, 400, 800, true, mode_cw},
        {{"--cw", "50", "--pitch", "750"}, 725, 775, true, mode_cw},
        {{"--cw", "200", "--pitch", "3950"}, 3850, 4000, true, mode_cw},  // asks for ..4050
        {{"--ssb", "1600"}, 300, 1600, false, mode_ssb},
        {{"--ssb", "3200", "--pitch", "900"}, 300, 3200, false, mode_ssb},
        {{"--cw-width", "11"}, 595, 605, true, mode_cw_man},
        {{"--cw-width", "500"}, 350, 850, true, mode_cw_man},  // the bar's start position
        {{"--cw-width", "800", "--pitch", "700"}, 300, 1100, false, mode_cw_man},
        {{"--cw-width=599"}, 301, 899, true, mode_cw_man},
        {{"--ssb-edges", "3100,3500"}, 3100, 3500, false, mode_ssb_man},  // above the start bars
        {{"--ssb-edges", "100,200"}, 100, 200, false, mode_ssb_man},      // below them
        {{"--ssb-edges=2000,2000"}, 2000, 2000, false, mode_ssb_man},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& o : c.options) name += o + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.wav", "out.wav"});
        const ToolOptions opts = parse_tool_options(args);
        ProcessingState state;
        choose_filter(opts.filter, state);
        EXPECT_EQ(state.active_taps.installed(), test::design_band(c.low, c.high));
        EXPECT_EQ(narrow_cw_gain(state.cw_width), c.gain);
        EXPECT_EQ(state.filter_mode.load(), c.mode);
    }
}

// --print-taps prints the installed set exactly, one tap per line.
TEST(FilterChoice, PrintTapsGivesTheDesignedSet) {
    const ToolRun run = run_tool({"--cw", "200", "--pitch", "700", "--print-taps"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<double> printed;
    size_t pos = 0;
    while (pos < run.out.size()) {
        size_t used = 0;
        printed.push_back(std::stod(run.out.substr(pos), &used));
        pos = run.out.find('\n', pos) + 1;
    }
    const Taps want = test::design_band(600, 800);
    EXPECT_EQ(printed, std::vector<double>(want.begin(), want.end()));
}

// --min-phase gives the CW and SSB choices (Sharp ones too) the minimum-phase
// set of their band; Bypass keeps its set.
TEST(FilterChoice, MinPhaseGivesCwAndSsbTheirMinimumPhaseSets) {
    const auto min_phase = [](Taps t) {
        make_minimum_phase(t);
        return t;
    };
    Taps sharp_cw;
    design_sharp_bandpass(sharp_cw, 550, 650);
    const struct {
        std::vector<std::string> options;
        Taps expected;
    } cases[] = {
        {{"--min-phase", "--cw", "400"}, min_phase(test::design_band(400, 800))},
        {{"--ssb", "2400", "--min-phase"}, min_phase(test::design_band(300, 2400))},
        {{"--min-phase", "--sharp", "--cw", "100"}, min_phase(sharp_cw)},
        {{"--min-phase", "--bypass"}, test::design_band(100, 4000)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.wav", "out.wav"});
        ProcessingState state;
        choose_filter(parse_tool_options(args).filter, state);
        EXPECT_EQ(state.active_taps.installed(), c.expected) << args[0] << " " << args[1];
    }
}

// --sharp gives the CW choices the sharp set of their band, and SSB and Bypass
// their 200-tap sets; a file comes out exactly as the core filters it with
// the installed set.
TEST(FilterChoice, SharpGivesTheCwChoicesTheirSharpSets) {
    auto sharp = [](double low, double high) {
        Taps t;
        design_sharp_bandpass(t, low, high);
        return t;
    };
    const struct {
        std::vector<std::string> options;
        Taps expected;
    } cases[] = {
        {{"--sharp", "--cw", "50", "--pitch", "750"}, sharp(725, 775)},
        {{"--cw-width", "300", "--sharp"}, sharp(450, 750)},
        {{"--sharp", "--ssb", "2000"}, test::design_band(300, 2000)},
        {{"--sharp", "--bypass"}, test::design_band(100, 4000)},
        {{"--sharp"}, test::design_band(100, 4000)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.wav", "out.wav"});
        ProcessingState state;
        choose_filter(parse_tool_options(args).filter, state);
        EXPECT_EQ(state.active_taps.installed(), c.expected) << args[0] << " " << args[1];
    }

    ScratchDir dir;
    const std::vector<int16_t> second = noise(20000, 6000, 5);
    test::write_sound16(dir.file("in.wav"), 10240, 2, interleave({noise(20000, 6000, 6), second}));
    const ToolRun run = run_tool({"--sharp", "--cw", "50", "-q", dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<int16_t> expected = test::reference_filter(second, sharp(575, 625), 50);
    const test::Sound out = test::read_sound(dir.file("out.wav"));
    ASSERT_EQ(out.frames(), 20000);
    size_t mismatches = 0;
    for (int64_t k = 0; k < 20000; ++k) mismatches += out.at(k, 1) != expected[k] ? 1 : 0;
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vortane
