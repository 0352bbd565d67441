// SPDX-License-Identifier: GPL-3.0-or-later
// Real full-duplex streams through userspace ALSA devices: which devices a
// Start opens, the Start/Stop states while audio runs, and the whole chain
// from a recorded input file through the filter to a played output file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/audio_rig.h"
#include "dsp/fir_design.h"
#include "spectrum/spectrum_analysis.h"
#include "spectrum/spectrum_picture.h"

namespace vortane::test {
namespace {

using Events = std::vector<std::string>;

constexpr int kFrames = 4096;  // frames checked in each routing test

// ch1 holds value throughout; ch0 something else, which must not matter.
std::vector<int16_t> constant_input(int16_t value) {
    return interleave(std::vector<int16_t>(kFrames, -7), std::vector<int16_t>(kFrames, value));
}

// Output = the current sample of channel 1.
Taps identity_taps() {
    Taps taps{};
    taps[kFilterLength - 1] = 1.0;
    return taps;
}

// True when the first frames frames after the primed silence all carry value
// on both channels.
::testing::AssertionResult plays_constant(const AlsaSandbox& sandbox, const std::string& device, int16_t value,
                                          int frames) {
    const std::vector<int16_t> out = sandbox.read_output(device);
    if (out.size() < static_cast<size_t>(2 * (kPrimedFrames + frames))) {
        return ::testing::AssertionFailure() << device << " played only " << out.size() / 2 << " frames";
    }
    for (int k = kPrimedFrames; k < kPrimedFrames + frames; ++k) {
        if (out[2 * k] != value || out[2 * k + 1] != value) {
            return ::testing::AssertionFailure() << device << " frame " << k << " is (" << out[2 * k] << ", "
                                                 << out[2 * k + 1] << "), expected " << value;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(AudioStream, TheSelectedRowsChooseTheDevices) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"rec_a", DeviceKind::capture, constant_input(1000)},
        {"rec_b", DeviceKind::capture, constant_input(2000)},
        {"rec_c", DeviceKind::capture, constant_input(3000)},
        {"play_d", DeviceKind::playback, {}},
        {"play_e", DeviceKind::playback, {}},
        {"play_f", DeviceKind::playback, {}},
    });
    rig.state.active_taps.install(identity_taps());
    list_audio_devices(*rig.audio, rig.view);
    rig.view.input_selection = 1;
    rig.view.output_selection = 1;

    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_TRUE(rig.sandbox.wait_for_output("play_e", kFrames));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();

    EXPECT_TRUE(plays_constant(rig.sandbox, "play_e", 2000, kFrames));
    EXPECT_FALSE(std::filesystem::exists(rig.sandbox.output_file("play_d")));
    EXPECT_FALSE(std::filesystem::exists(rig.sandbox.output_file("play_f")));
    EXPECT_EQ(rig.view.events, (Events{"clear", "ON", "OFF"}));
}

TEST(AudioStream, StartWhileRunningIsIgnoredAndEachStartUsesTheRowsOfItsMoment) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"rec_a", DeviceKind::capture, constant_input(1000)},
        {"rec_b", DeviceKind::capture, constant_input(2000)},
        {"out_x", DeviceKind::playback, {}},
        {"out_y", DeviceKind::playback, {}},
    });
    rig.state.active_taps.install(identity_taps());
    list_audio_devices(*rig.audio, rig.view);

    rig.view.select("rec_a", "out_x");
    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_NE(rig.audio->stream, nullptr);
    const DuplexStream* const first_stream = rig.audio->stream.get();
    ASSERT_TRUE(rig.sandbox.wait_for_output("out_x", kFrames));

    // A second Start while the audio runs opens nothing, even on other rows.
    rig.view.select("rec_b", "out_y");
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_EQ(rig.audio->stream.get(), first_stream);
    EXPECT_TRUE(rig.state.running);

    stop_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_FALSE(rig.state.running);
    EXPECT_FALSE(std::filesystem::exists(rig.sandbox.output_file("out_y")));

    // Start after Stop opens a new stream on the rows selected now.
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_TRUE(rig.state.running);
    ASSERT_TRUE(rig.sandbox.wait_for_output("out_y", kFrames));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();

    EXPECT_TRUE(plays_constant(rig.sandbox, "out_x", 1000, kFrames));
    EXPECT_TRUE(plays_constant(rig.sandbox, "out_y", 2000, kFrames));
    EXPECT_EQ(rig.view.events, (Events{"clear", "ON", "OFF", "ON", "OFF"}));
}

TEST(AudioStream, ExitStopsTheStreamButLeavesRunningAndTheIndicator) {
    AudioRig rig(std::vector<SandboxDevice>{{"both", DeviceKind::duplex, constant_input(700)}});
    list_audio_devices(*rig.audio, rig.view);
    rig.view.select("both", "both");
    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_TRUE(rig.sandbox.wait_for_output("both", kFrames));

    halt_audio(*rig.audio);
    EXPECT_TRUE(rig.state.running);
    EXPECT_EQ(rig.view.events, (Events{"clear", "ON"}));
    // Stopped: no further callback, so nothing more is played (running, the
    // stream would add megabytes in this time).
    const auto played = std::filesystem::file_size(rig.sandbox.output_file("both"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::filesystem::file_size(rig.sandbox.output_file("both")), played);
}

TEST(AudioStream, WithNoRowSelectedTheDefaultDevicesAreUsed) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"rec_a", DeviceKind::capture, constant_input(1000)},
        {"play_d", DeviceKind::playback, {}},
    });
    list_audio_devices(*rig.audio, rig.view);
    start_audio(*rig.audio, rig.state.running, rig.view);
    EXPECT_TRUE(rig.sandbox.wait_for_output("default", kFrames));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();

    EXPECT_FALSE(std::filesystem::exists(rig.sandbox.output_file("play_d")));
    EXPECT_EQ(rig.view.events, (Events{"clear", "ON", "OFF"}));
}

TEST(AudioStream, AfterAFailedOpenStopLetsTheNextStartOpenAStream) {
    AudioRig rig(std::vector<SandboxDevice>{
        {"mono_mic", DeviceKind::mono_capture, {}},
        {"both", DeviceKind::duplex, constant_input(500)},
    });
    rig.state.active_taps.install(identity_taps());
    list_audio_devices(*rig.audio, rig.view);

    rig.view.select("mono_mic", "both");
    start_audio(*rig.audio, rig.state.running, rig.view);  // fails to open and ends stopped
    EXPECT_EQ(rig.audio->stream, nullptr);
    rig.view.select("both", "both");
    start_audio(*rig.audio, rig.state.running, rig.view);  // tries again, on a device that works
    ASSERT_TRUE(rig.sandbox.wait_for_output("both", kFrames));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();

    EXPECT_TRUE(plays_constant(rig.sandbox, "both", 500, kFrames));
    EXPECT_EQ(rig.view.events, (Events{"clear", "ON", "OFF", "message: PortAudio error: Invalid number of channels\n",
                                       "ON", "OFF"}));
}

// Stop and a new Start leave the filter history and the smoothed spectrum as
// they were: the second stream, on a silent device, first plays the tail of
// what the first one heard, and its silence leaves the smoothed spectrum as is.
TEST(AudioStream, FilterHistoryAndSmoothedSpectrumCarryOverStopAndStart) {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> tone(kFrames);
    for (int n = 0; n < kFrames; ++n)
        tone[n] = static_cast<int16_t>(std::lround(6000.0 * std::sin(kTwoPi * 600.0 * n / kSampleRate)));
    AudioRig rig(std::vector<SandboxDevice>{
                     {"radio", DeviceKind::duplex, interleave(std::vector<int16_t>(kFrames, 0), tone)},
                     {"quiet", DeviceKind::duplex, {}},
                 },
                 /*with_spectrum=*/true);
    ASSERT_TRUE(spectrum_init(rig.path->spectrum));
    Taps delay{};
    delay[0] = 1.0;  // output = the input 199 samples back: the whole history shows
    rig.state.active_taps.install(delay);
    rig.state.filter_mode = mode_bypass;
    list_audio_devices(*rig.audio, rig.view);

    rig.view.select("radio", "radio");
    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_TRUE(rig.sandbox.wait_for_output("radio", kFrames));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    std::vector<int32_t> heard(rig.path->filter_input, rig.path->filter_input + kBlockLength);
    std::vector<int32_t> smoothed(rig.path->spectrum.spectrum_avg, rig.path->spectrum.spectrum_avg + kAnalysisBins);
    ASSERT_GT(*std::max_element(smoothed.begin(), smoothed.end()), 0);

    rig.view.select("quiet", "quiet");
    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_TRUE(rig.sandbox.wait_for_output("quiet", 2 * kBlockLength));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();
    EXPECT_EQ(rig.view.messages(), Events{});

    const std::vector<int16_t> out = rig.sandbox.read_output("quiet");
    ASSERT_GE(out.size(), static_cast<size_t>(2 * (kPrimedFrames + kBlockLength)));
    for (int n = 0; n < kFilterLength - 1; ++n) {
        const int16_t want = static_cast<int16_t>(heard[kBlockLength - (kFilterLength - 1) + n]);
        ASSERT_EQ(out[2 * (kPrimedFrames + n) + 1], want) << "frame " << n << " of the second stream";
    }
    for (int n = kFilterLength - 1; n < kBlockLength; ++n) ASSERT_EQ(out[2 * (kPrimedFrames + n) + 1], 0) << n;
    // The smoothed spectrum went on from where the first stream left it: the
    // second stream's silent blocks let it fall from there, block by block.
    const std::vector<int32_t> now(rig.path->spectrum.spectrum_avg, rig.path->spectrum.spectrum_avg + kAnalysisBins);
    auto fallen = std::make_unique<SpectrumAnalysis>();
    std::copy(smoothed.begin(), smoothed.end(), fallen->spectrum_avg);
    int blocks = 0;
    while (std::vector<int32_t>(fallen->spectrum_avg, fallen->spectrum_avg + kAnalysisBins) != now && blocks < 100) {
        spectrum_average(*fallen, rig.state.avg_divisor.load());  // spectrum_mag stays all 0: silence
        ++blocks;
    }
    EXPECT_EQ(std::vector<int32_t>(fallen->spectrum_avg, fallen->spectrum_avg + kAnalysisBins), now)
        << "not the carried values after any of 0..100 silent blocks";
    EXPECT_GT(*std::max_element(now.begin(), now.end()), 0) << "started afresh instead of carrying over";
}

// The whole chain: tones at 600 Hz and 1500 Hz through the CW band 400..800 Hz
// at x5 gain, the last blocks louder by the case's factor.
struct ChainCase {
    const char* name;
    double loud_amplitude;  // of the 600 Hz tone in the last two blocks
    int32_t clip_flag;      // expected after the stream
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class AudioChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(AudioChain, FiltersChannelOneIntoBothOutputsSampleBySample) {
    constexpr int kBlocks = 12;
    constexpr int kLength = kBlocks * kBlockLength;
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> ch0(kLength);
    std::vector<int16_t> ch1(kLength);
    for (int n = 0; n < kLength; ++n) {
        const double a600 = n < (kBlocks - 2) * kBlockLength ? 3000.0 : GetParam().loud_amplitude;
        ch1[n] = static_cast<int16_t>(std::lround(a600 * std::sin(kTwoPi * 600.0 * n / kSampleRate) +
                                                  3000.0 * std::sin(kTwoPi * 1500.0 * n / kSampleRate)));
        ch0[n] = static_cast<int16_t>(std::lround(20000.0 * std::sin(kTwoPi * 1000.0 * n / kSampleRate)));
    }

    AudioRig rig(std::vector<SandboxDevice>{{"radio", DeviceKind::duplex, interleave(ch0, ch1)}},
                 /*with_spectrum=*/true);
    ASSERT_TRUE(spectrum_init(rig.path->spectrum));
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 400.0, 800.0);
    rig.state.active_taps.install(taps);
    rig.state.cw_width = 400;
    rig.state.filter_mode = mode_cw;
    rig.state.edge_low = 400;
    rig.state.edge_high = 800;

    list_audio_devices(*rig.audio, rig.view);
    rig.view.select("radio", "radio");
    start_audio(*rig.audio, rig.state.running, rig.view);
    ASSERT_TRUE(rig.sandbox.wait_for_output("radio", kLength));
    stop_audio(*rig.audio, rig.state.running, rig.view);
    rig.close();
    EXPECT_EQ(rig.view.messages(), Events{});

    const std::vector<int16_t> out = rig.sandbox.read_output("radio");
    ASSERT_GE(out.size(), static_cast<size_t>(2 * (kPrimedFrames + kLength)));
    int mismatches = 0;
    for (int n = 0; n < kLength && mismatches < 5; ++n) {
        // The filter written out directly: tap i meets the sample 199 - i steps back.
        double sum = 0.0;
        for (int i = 0; i < kFilterLength; ++i) {
            const int k = n - (kFilterLength - 1) + i;
            sum = sum + (k >= 0 ? static_cast<double>(ch1[k]) : 0.0) * taps[i];
        }
        const auto v = static_cast<int32_t>(sum * 5.0);
        const auto expected = static_cast<int16_t>(std::clamp(v, -32768, 32767));  // saturated, never wrapped
        const int f = kPrimedFrames + n;
        if (out[2 * f] != expected || out[2 * f + 1] != expected) {
            ++mismatches;
            ADD_FAILURE() << "frame " << n << ": played (" << out[2 * f] << ", " << out[2 * f + 1]
                          << "), expected " << expected << " from " << v;
        }
    }
    EXPECT_EQ(rig.state.clip_flag.load(), GetParam().clip_flag);

    // The last picture is drawn with the flag of the block before it; past the
    // end of the file the loud blocks repeat, so it shows the same verdict.
    ASSERT_TRUE(rig.path->pictures.fetch());
    const SpectrumPicture& picture = rig.path->pictures.front();
    int lime = 0;
    int red_off_edges = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            lime += picture.pixel(x, y) == kLime;
            red_off_edges += picture.pixel(x, y) == kRed && x != 40 && x != 80;
        }
    }
    if (GetParam().clip_flag != 0) {
        EXPECT_EQ(lime, 0);
        EXPECT_GT(red_off_edges, 0);
    } else {
        EXPECT_GT(lime, 0);
        EXPECT_EQ(red_off_edges, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Loudness, AudioChain,
                         ::testing::Values(ChainCase{"Quiet", 5000.0, 0}, ChainCase{"Loud", 8000.0, 1}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vortane::test
