// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block audio path with the real FFT, drawing and FIR: which input is
// heard, how results are narrowed to 16 bits, the clip flag and the colour it
// gives the next picture, and the blocks that are skipped.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "dsp/fir_design.h"
#include "dsp/sharp_design.h"
#include "audio/stream_format.h"  // the block size of converted low-latency streams
#include "engine/signal_path.h"

namespace vortane {
namespace {

using Block = std::vector<int16_t>;  // interleaved stereo, 1024 frames

Block block_of(int16_t ch0, int16_t ch1) {
    Block b(2 * kBlockLength);
    for (int k = 0; k < kBlockLength; ++k) {
        b[2 * k] = ch0;
        b[2 * k + 1] = ch1;
    }
    return b;
}

Block random_block(std::mt19937& rng, int amplitude) {
    std::uniform_int_distribution<int> dist(-amplitude, amplitude);
    Block b(2 * kBlockLength);
    for (int16_t& s : b) s = static_cast<int16_t>(dist(rng));
    return b;
}

Taps single_tap(double value) {
    Taps taps{};
    taps[kFilterLength - 1] = value;  // multiplies the newest sample
    return taps;
}

Taps band_pass(double low, double high) {
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, low, high);
    return taps;
}

// A shared state and a signal path with the spectrum prepared, as the program has.
struct Rig {
    Rig() : path(std::make_unique<SignalPath>(state)) {
        EXPECT_TRUE(spectrum_init(path->spectrum));
        state.filter_mode = mode_bypass;
    }

    Block run(const Block& in) {
        Block out(2 * kBlockLength, 0x5555);
        EXPECT_EQ(audio_callback(in.data(), out.data(), kBlockLength, *path), 0);
        return out;
    }

    // The picture published for the last block.
    const SpectrumPicture& picture() {
        EXPECT_TRUE(path->pictures.fetch()) << "no picture published";
        return path->pictures.front();
    }

    ProcessingState state;
    std::unique_ptr<SignalPath> path;
};

TEST(BlockProcessor, OnlyChannelOneIsHeardAndBothOutputsCarryIt) {
    Rig a;
    Rig b;
    for (Rig* r : {&a, &b}) r->state.active_taps.install(band_pass(100, 4000));

    std::mt19937 rng(7);
    for (int block = 0; block < 4; ++block) {
        Block in_a = random_block(rng, 30000);
        Block in_b = in_a;
        for (int k = 0; k < kBlockLength; ++k) in_b[2 * k] = static_cast<int16_t>(rng());  // channel 0 only

        const Block out_a = a.run(in_a);
        const Block out_b = b.run(in_b);
        ASSERT_EQ(out_a, out_b) << "block " << block;
        for (int k = 0; k < kBlockLength; ++k) {
            ASSERT_EQ(out_a[2 * k], out_a[2 * k + 1]) << "block " << block << " frame " << k;
            ASSERT_EQ(out_a[2 * k], std::clamp(a.path->filter_output[k], -32768, 32767));
            ASSERT_EQ(a.path->filter_input[k], in_a[2 * k + 1]);  // sign-extended channel 1
        }
        ASSERT_EQ(std::memcmp(a.path->spectrum.spectrum_avg, b.path->spectrum.spectrum_avg,
                              sizeof a.path->spectrum.spectrum_avg), 0);
        ASSERT_EQ(a.picture().pixels, b.picture().pixels);
    }
    // The input was not silent: the filter and the spectrum saw it.
    EXPECT_NE(a.path->filter_output[500], 0);
    EXPECT_GT(a.path->spectrum.spectrum_avg[100], 0);
}

// One filter_output value v for a whole block, made exact with a single tap
// (and the x5 narrow-CW gain where a 16-bit input cannot reach v).
struct NarrowCase {
    double tap;
    int32_t cw_width;
    int16_t input;
    int32_t v;            // filter_output
    int16_t sample;       // on both output channels
    int32_t clip_flag;
};

TEST(BlockProcessor, ResultsSaturateAtThe16BitEndsAndOnlyHighPositiveValuesClip) {
    const NarrowCase cases[] = {
        {1.0, 0, 32000, 32000, 32000, 0},
        {1.0, 0, 32001, 32001, 32001, 1},
        {1.0, 0, 32767, 32767, 32767, 1},
        {1.0, 0, -32767, -32767, -32767, 0},
        {2.0, 0, 16384, 32768, 32767, 1},
        {1.0, 400, 13107, 65535, 32767, 1},
        {1.0, 0, -32768, -32768, -32768, 0},
        {-1.0, 0, -32768, 32768, 32767, 1},
        {1.0, 400, -8000, -40000, -32768, 0},
        {1.0, 400, -13107, -65535, -32768, 0},
    };
    Rig rig;
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "v = " << c.v);
        rig.state.active_taps.install(single_tap(c.tap));
        rig.state.cw_width = c.cw_width;
        const Block out = rig.run(block_of(0, c.input));
        ASSERT_EQ(rig.path->filter_output[0], c.v);
        ASSERT_EQ(rig.path->filter_output[kBlockLength - 1], c.v);
        for (int16_t s : out) ASSERT_EQ(s, c.sample);
        EXPECT_EQ(rig.state.clip_flag.load(), c.clip_flag);
    }
}

// Colour of the trace in a Bypass picture (no red edge markers there).
enum class Trace { lime, red, unclear };

Trace trace_colour(const SpectrumPicture& p) {
    int lime = 0;
    int red = 0;
    for (uint32_t px : p.pixels) {
        lime += px == kLime;
        red += px == kRed;
    }
    if (lime > 0 && red == 0) return Trace::lime;
    if (red > 0 && lime == 0) return Trace::red;
    return Trace::unclear;
}

TEST(BlockProcessor, EachPictureShowsThePreviousBlocksClipFlag) {
    Rig rig;
    rig.state.active_taps.install(single_tap(1.0));
    const Block quiet = block_of(0, 1000);
    const Block loud = block_of(0, 32767);

    struct Step {
        const Block* in;
        Trace drawn;  // with the flag of the block before
        int32_t flag_after;
    };
    const Step steps[] = {
        {&loud, Trace::lime, 1},  // the first block is drawn with the flag at 0
        {&quiet, Trace::red, 0},
        {&quiet, Trace::lime, 0},
        {&loud, Trace::lime, 1},
        {&loud, Trace::red, 1},
        {&quiet, Trace::red, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        rig.run(*s.in);
        EXPECT_EQ(trace_colour(rig.picture()), s.drawn) << "block " << n;
        EXPECT_EQ(rig.state.clip_flag.load(), s.flag_after) << "block " << n;
        ++n;
    }
}

// The columns holding an edge marker: red from row 10 down to 20 rows above the bottom.
std::vector<int32_t> full_red_columns(const SpectrumPicture& p) {
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < p.width; ++x) {
        bool all = true;
        for (int32_t y = 10; y < p.height - 20 && all; ++y) all = p.pixel(x, y) == kRed;
        if (all) columns.push_back(x);
    }
    return columns;
}

// The pass-band edges that the panel sets reach the picture the audio thread
// publishes: CW 400 at pitch 600 marks 400 and 800 Hz, Bypass marks nothing.
TEST(BlockProcessor, PanelEdgesAreMarkedInThePublishedPicture) {
    Rig rig;
    PlainControlView view;
    FilterModeControl control(rig.state, view);
    view.attach(&control);
    control.start_up();
    const Block quiet = block_of(0, 200);

    control.cw_preset(400);
    rig.run(quiet);
    EXPECT_EQ(full_red_columns(rig.picture()), (std::vector<int32_t>{40, 80}));

    view.user_edit_box(ControlBox::pitch, "1000");  // the band follows the pitch
    rig.run(quiet);
    EXPECT_EQ(full_red_columns(rig.picture()), (std::vector<int32_t>{80, 120}));

    control.bypass();
    rig.run(quiet);
    EXPECT_EQ(full_red_columns(rig.picture()), std::vector<int32_t>{});
}

// The low-latency mode runs the same path in blocks of 128 (or of 8, where
// the stream converts rates): the same output samples, and after the 1024th
// sample the same spectrum, picture and clip flag as one 1024-frame block
// gives; blocks of another size are skipped.
TEST(BlockProcessor, SmallBlocksGiveTheSameOutputAndPictures) {
    for (const int32_t size : {kSmallBlock, kConvertedLowLatencyBlock}) {
        SCOPED_TRACE(size);
        Rig whole;
        Rig small;
        small.path->block_frames = kSmallBlock;
        for (Rig* r : {&whole, &small}) {
            r->state.active_taps.install(band_pass(400, 800));
            r->state.cw_width = 400;  // x5: loud blocks clip
            r->state.filter_mode = mode_cw;
            r->state.edge_low = 400;
            r->state.edge_high = 800;
        }
        std::mt19937 rng(11);
        for (int block = 0; block < 4; ++block) {
            const Block in = random_block(rng, block == 2 ? 30000 : 2000);
            const Block out_whole = whole.run(in);
            Block out_small(2 * kBlockLength, 0x5555);
            for (int part = 0; part < kBlockLength / size; ++part) {
                if (part == kBlockLength / size - 1) {
                    EXPECT_FALSE(small.path->pictures.fetch()) << "a picture before the 1024th sample";
                }
                const size_t at = 2 * static_cast<size_t>(part) * size;
                ASSERT_EQ(audio_callback(in.data() + at, out_small.data() + at, size, *small.path), 0);
            }
            ASSERT_EQ(out_small, out_whole) << "block " << block;
            ASSERT_EQ(std::memcmp(small.path->spectrum.spectrum_avg, whole.path->spectrum.spectrum_avg,
                                  sizeof whole.path->spectrum.spectrum_avg), 0);
            ASSERT_EQ(small.picture().pixels, whole.picture().pixels) << "block " << block;
            EXPECT_EQ(small.state.clip_flag.load(), whole.state.clip_flag.load()) << "block " << block;
        }
        EXPECT_EQ(whole.state.clip_flag.load(), 0);

        // A 1024-frame callback, or one whose size does not divide the small
        // block, changes nothing and plays silence.
        for (const unsigned long frames : {static_cast<unsigned long>(kBlockLength), 48ul, 0ul + kSmallBlock + 8}) {
            const Block in = random_block(rng, 2000);
            Block out(2 * kBlockLength, 0x5555);
            audio_callback(in.data(), out.data(), frames, *small.path);
            EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2 * static_cast<long>(frames)),
                      std::vector<int16_t>(2 * frames, 0))
                << frames;
            EXPECT_FALSE(small.path->pictures.fetch()) << frames;
        }
    }
}

// The stages sit between the FIR and the 16-bit output. Off, they leave the
// path exact; switched off after running, the output is exact again once the
// fade is over. The peaking filter runs only in the CW modes, and its centre
// (the pitch) is marked in the picture only while it runs.
TEST(BlockProcessor, StagesChangeTheOutputOnlyWhileOn) {
    Rig plain;
    Rig staged;
    for (Rig* r : {&plain, &staged}) {
        r->state.active_taps.install(band_pass(400, 800));
        r->state.filter_mode = mode_cw;
        r->state.cw_pitch = 600;
        r->state.edge_low = 400;
        r->state.edge_high = 800;
    }
    std::mt19937 rng(5);
    auto both = [&](bool expect_same, const char* what) {
        const Block in = random_block(rng, 3000);
        const Block a = plain.run(in);
        const Block b = staged.run(in);
        if (expect_same) {
            EXPECT_EQ(a, b) << what;
        } else {
            EXPECT_NE(a, b) << what;
        }
    };
    both(true, "every stage off");
    staged.path->stages.set_enabled(StageId::nr2, true);
    both(false, "NR2 on");
    staged.path->stages.set_enabled(StageId::nr2, false);
    both(false, "NR2 fading out");
    both(true, "NR2 off again");

    staged.path->stages.set_enabled(StageId::auto_notch, true);
    both(true, "the tracking notches in CW find no carrier in noise");
    staged.path->stages.set_enabled(StageId::auto_notch, false);

    staged.path->stages.set_enabled(StageId::apf, true);
    both(false, "APF in CW");
    const auto cyan_at = [](const SpectrumPicture& p, int32_t x) { return p.pixel(x, 5) == kCyan; };
    EXPECT_TRUE(cyan_at(staged.picture(), 60));
    staged.state.cw_pitch = 700;  // follows the pitch
    both(false, "APF at 700 Hz");
    EXPECT_TRUE(cyan_at(staged.picture(), 70));
    staged.state.filter_mode = plain.state.filter_mode = mode_ssb;
    both(false, "APF fading out in SSB");
    both(true, "APF is not used in SSB");
    EXPECT_FALSE(cyan_at(staged.picture(), 70));
}

// The tracking notches run in CW too: a carrier 250 Hz from the pitch goes and
// is marked in orange, the keyed-down signal at the pitch stays. The mark goes
// with the stage.
TEST(BlockProcessor, TrackingNotchesRunInCwAroundThePitchAndAreMarked) {
    Rig rig;
    rig.state.active_taps.install(band_pass(300, 1100));
    rig.state.filter_mode = mode_cw;
    rig.state.cw_pitch = 600;
    rig.path->stages.set_enabled(StageId::auto_notch, true);
    auto component = [](const Block& out, double hz) {  // channel 0, amplitude at hz
        double c = 0.0, q = 0.0;
        for (int k = 0; k < kBlockLength; ++k) {
            c += out[2 * k] * std::cos(2 * std::numbers::pi * hz * k / 10240.0);
            q += out[2 * k] * std::sin(2 * std::numbers::pi * hz * k / 10240.0);
        }
        return 2.0 / kBlockLength * std::hypot(c, q);
    };
    auto block = [](int b) {
        Block in(2 * kBlockLength);
        for (int k = 0; k < kBlockLength; ++k) {
            const double t = (b * kBlockLength + k) / 10240.0;
            in[2 * k + 1] = static_cast<int16_t>(3000 * std::sin(2 * std::numbers::pi * 600 * t) +
                                                 3000 * std::sin(2 * std::numbers::pi * 850 * t));
        }
        return in;
    };
    const auto orange_at = [](const SpectrumPicture& p, int32_t x) { return p.pixel(x, 10) == kOrange; };
    Block out;
    for (int b = 0; b < 10; ++b) out = rig.run(block(b));
    EXPECT_LT(component(out, 850), 3000 * 0.01);
    EXPECT_NEAR(component(out, 600), 3000, 3000 * 0.06);
    const SpectrumPicture& picture = rig.picture();
    EXPECT_TRUE(orange_at(picture, 85));
    EXPECT_FALSE(orange_at(picture, 60));

    rig.path->stages.set_enabled(StageId::auto_notch, false);
    for (int b = 10; b < 12; ++b) out = rig.run(block(b));
    EXPECT_NEAR(component(out, 850), 3000, 3000 * 0.06);
    EXPECT_FALSE(orange_at(rig.picture(), 85));
}

// With every extension off the path gives, bit for bit, what it gave before
// any extension existed: 24 blocks of tones and noise through CW 400 at x5
// gain. The samples hash to the value the path gave then (the FIR is exact on
// every processor). The pictures equal, pixel for pixel, the analysis,
// smoothing and drawing run directly as the path ran them then (FFTW's result
// may differ in the last bit between processors, so no stored hash for them).
TEST(BlockProcessor, EveryExtensionOffGivesTheSamplesAndPicturesOfBefore) {
    Rig rig;
    rig.state.active_taps.install(band_pass(400, 800));
    rig.state.cw_width = 400;
    rig.state.filter_mode = mode_cw;
    rig.state.edge_low = 400;
    rig.state.edge_high = 800;
    rig.state.avg_divisor = 4;
    auto reference = std::make_unique<SpectrumAnalysis>();
    ASSERT_TRUE(spectrum_init(*reference));
    SpectrumPicture expected;
    SpectrumMarks marks;
    marks.show_edges = true;
    marks.edge_low = 400;
    marks.edge_high = 800;

    auto fnv = [](uint64_t h, const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
        return h;
    };
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, 1500.0);
    uint64_t out_hash = 1469598103934665603ull;
    Block in(2 * kBlockLength);
    Block out(2 * kBlockLength);
    const double pi = std::numbers::pi;
    for (int b = 0; b < 24; ++b) {
        for (int k = 0; k < kBlockLength; ++k) {
            const double n = b * kBlockLength + k;
            const double v = 4000.0 * std::sin(2 * pi * 650.0 * n / 10240.0) +
                             2500.0 * std::sin(2 * pi * 1700.0 * n / 10240.0) + noise(rng);
            in[2 * k] = static_cast<int16_t>(rng() & 0x7fff);
            in[2 * k + 1] = static_cast<int16_t>(std::lround(v));
            reference->spectrum_input[k] = in[2 * k + 1];
        }
        marks.clipped = rig.state.clip_flag.load() != 0;  // the picture shows the block before's flag
        audio_callback(in.data(), out.data(), kBlockLength, *rig.path);
        out_hash = fnv(out_hash, out.data(), out.size() * sizeof(int16_t));

        spectrum_compute(*reference);
        spectrum_average(*reference, 4);
        spectrum_draw(reference->spectrum_avg, 1, kAnalysisBins, marks, expected);
        ASSERT_EQ(rig.picture().pixels, expected.pixels) << "block " << b;
    }
    EXPECT_EQ(out_hash, 0xb96547c88e84185full);
}

// Everything a block leaves behind, to compare before and after a skipped call.
struct Snapshot {
    explicit Snapshot(const SignalPath& p)
        : fir_history(p.fir.fir_history, p.fir.fir_history + kFilterLength),
          fir_write_pos(p.fir.fir_write_pos),
          fir_read_pos(p.fir.fir_read_pos),
          spectrum_mag(p.spectrum.spectrum_mag, p.spectrum.spectrum_mag + kAnalysisBins),
          spectrum_avg(p.spectrum.spectrum_avg, p.spectrum.spectrum_avg + kAnalysisBins),
          filter_output(p.filter_output, p.filter_output + kBlockLength),
          clip_flag(p.state.clip_flag.load()) {}
    bool operator==(const Snapshot&) const = default;

    std::vector<double> fir_history;
    int32_t fir_write_pos;
    int32_t fir_read_pos;
    std::vector<int32_t> spectrum_mag;
    std::vector<int32_t> spectrum_avg;
    std::vector<int32_t> filter_output;
    int32_t clip_flag;
};

struct SkipCase {
    const char* name;
    unsigned long frames;
    bool with_input;
    bool with_output;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkippedBlock : public testing::TestWithParam<SkipCase> {};

TEST_P(SkippedBlock, ChangesNothingAndPlaysSilence) {
    const SkipCase c = GetParam();
    Rig skipped;
    Rig reference;
    std::mt19937 rng(11);
    const Block first = random_block(rng, 32767);  // loud enough to set the clip flag
    const Block second = random_block(rng, 20000);
    for (Rig* r : {&skipped, &reference}) {
        r->state.active_taps.install(single_tap(1.5));
        r->run(first);
        (void)r->picture();
    }
    ASSERT_EQ(skipped.state.clip_flag.load(), 1);

    const Snapshot before(*skipped.path);
    const Block in = random_block(rng, 1000);
    std::vector<int16_t> out(2 * 2048, 0x5555);  // room for the largest case, and a guard after it
    EXPECT_EQ(audio_callback(c.with_input ? in.data() : nullptr, c.with_output ? out.data() : nullptr, c.frames,
                             *skipped.path),
              0);
    EXPECT_TRUE(Snapshot(*skipped.path) == before);
    EXPECT_FALSE(skipped.path->pictures.fetch()) << "a skipped block drew a picture";
    for (size_t i = 0; i < out.size(); ++i) {
        const int16_t expected = c.with_output && i < 2 * c.frames ? 0 : 0x5555;
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }

    // The next block continues exactly as if the skipped call had not come.
    EXPECT_EQ(skipped.run(second), reference.run(second));
    EXPECT_EQ(skipped.picture().pixels, reference.picture().pixels);
}

INSTANTIATE_TEST_SUITE_P(BlockProcessor, SkippedBlock,
                         testing::Values(SkipCase{"HalfBlock", 512, true, true},
                                         SkipCase{"LongerBlock", 2048, true, true},
                                         SkipCase{"NoInput", 1024, false, true},
                                         SkipCase{"NoInputNoOutput", 1024, false, false}),
                         [](const testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

// Sets of 200, 887 and 371 taps installed between blocks: every block is the
// plain sum of its own set over the true past input, from its first sample on.
TEST(FilterPath, SetsOfOtherLengthsTakeOverExactlyAtTheNextBlock) {
    auto state = std::make_unique<ProcessingState>();
    auto path = std::make_unique<FilterPath>(*state);
    std::vector<Taps> sets(5);
    sets[0] = band_pass(400, 800);
    design_sharp_bandpass(sets[1], 575, 625);
    design_sharp_bandpass(sets[2], 200, 1000);
    sets[3] = band_pass(100, 4000);
    design_sharp_bandpass(sets[4], 575, 625);
    ASSERT_EQ(sets[1].size(), 887);
    ASSERT_EQ(sets[2].size(), 371);

    std::mt19937 rng(4);
    std::uniform_int_distribution<int32_t> dist(-32768, 32767);
    std::vector<int32_t> x;
    for (size_t b = 0; b < sets.size(); ++b) {
        state->active_taps.install(sets[b]);
        for (int32_t& v : path->filter_input) {
            v = dist(rng);
            x.push_back(v);
        }
        filter_block(*path, nullptr);
        const Taps& taps = sets[b];
        for (int32_t k = 0; k < kBlockLength; ++k) {
            const long n = static_cast<long>(b) * kBlockLength + k;
            double sum = 0.0;
            for (long i = 0; i < taps.size(); ++i) {
                const long at = n - (taps.size() - 1) + i;
                sum = sum + (at >= 0 ? static_cast<double>(x[at]) : 0.0) * taps[i];
            }
            ASSERT_EQ(path->filter_output[k], static_cast<int32_t>(sum)) << "block " << b << " sample " << k;
        }
    }
}

}  // namespace
}  // namespace vortane
