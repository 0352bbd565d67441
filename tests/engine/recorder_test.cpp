// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder on the real signal path: blocks run through audio_callback
// while it records end up in the file exactly as played (and, as a second
// channel, as they came in, before any stage), under the final name only once
// complete; a
// queue the writer cannot empty in time counts the blocks it refused as lost
// and the file holds exactly the rest.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/fir_design.h"
#include "engine/recorder.h"
#include "engine/signal_path.h"

namespace vortane {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vortane-recorder-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

struct Sound {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<int16_t> samples;
};

Sound read_sound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr) return {};
    Sound s{info.channels, info.samplerate, info.format & SF_FORMAT_TYPEMASK,
            std::vector<int16_t>(static_cast<size_t>(info.frames * info.channels))};
    sf_readf_short(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

TEST(Recorder, TheFileHoldsExactlyWhatWasPlayedAndWhatCameIn) {
    struct Case {
        RecordFormat format;
        bool with_input;
        int32_t frames;  // per callback
        const char* name;
        int sf_type;
        bool blanker = false;  // the input stage changes the filter's input; the file's input is as it came
    };
    const Case cases[] = {
        {RecordFormat::wav, false, kBlockLength, "out.wav", SF_FORMAT_WAV},
        {RecordFormat::flac, true, kBlockLength, "out.flac", SF_FORMAT_FLAC},
        {RecordFormat::wav, true, kSmallBlock, "small.wav", SF_FORMAT_WAV},
        {RecordFormat::flac, true, kBlockLength, "blanked.flac", SF_FORMAT_FLAC, true},
        {RecordFormat::wav, true, kSmallBlock, "blanked-small.wav", SF_FORMAT_WAV, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ProcessingState state;
        auto path = std::make_unique<SignalPath>(state);
        ASSERT_TRUE(spectrum_init(path->spectrum));
        Taps taps{};
        design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, 300.0, 2400.0);
        state.active_taps.install(taps);
        state.cw_width = 400;  // the x5 gain: loud blocks are saturated on the way out
        path->block_frames = c.frames;
        path->stages.set_enabled(StageId::nb, c.blanker);
        Recorder recorder;
        path->recorder = &recorder;

        std::mt19937 rng(5);
        std::uniform_int_distribution<int> dist(-30000, 30000);
        auto run = [&](std::vector<int16_t>* played, std::vector<int16_t>* came) {
            std::vector<int16_t> in(2 * c.frames), out(2 * c.frames);
            for (int16_t& s : in) s = static_cast<int16_t>(dist(rng));
            audio_callback(in.data(), out.data(), c.frames, *path);
            for (int32_t k = 0; played != nullptr && k < c.frames; ++k) {
                played->push_back(out[2 * k]);
                came->push_back(in[2 * k + 1]);
            }
        };
        run(nullptr, nullptr);  // before the recording: not in the file

        const std::string final_path = (dir.path / c.name).string();
        recorder.start(final_path, c.format, c.with_input, kSampleRate);
        std::vector<int16_t> played, came;
        for (int block = 0; block < 40; ++block) run(&played, &came);
        // While it records, nothing carries the final name.
        EXPECT_FALSE(fs::exists(final_path));
        EXPECT_EQ(names_in(dir.path).size(), 1u);
        EXPECT_EQ(recorder.stop(), final_path);
        run(nullptr, nullptr);  // after it: not in the file either

        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{c.name});  // the partial file is gone
        EXPECT_EQ(recorder.frames_lost(), 0);
        EXPECT_EQ(recorder.frames_written(), static_cast<int64_t>(played.size()));
        const Sound sound = read_sound(final_path);
        EXPECT_EQ(sound.rate, kSampleRate);
        EXPECT_EQ(sound.format, c.sf_type);
        ASSERT_EQ(sound.channels, c.with_input ? 2 : 1);
        std::vector<int16_t> expected;
        for (size_t k = 0; k < played.size(); ++k) {
            expected.push_back(played[k]);
            if (c.with_input) expected.push_back(came[k]);
        }
        EXPECT_EQ(sound.samples, expected);
        EXPECT_NE(std::count(played.begin(), played.end(), int16_t{32767}), 0) << "saturated samples recorded too";
    }
}

TEST(Recorder, AFullQueueCountsLostAudioAndNeverWaits) {
    TempDir dir;
    Recorder recorder(2);  // two blocks; the writer looks every 20 ms
    const std::string final_path = (dir.path / "lost.wav").string();
    recorder.start(final_path, RecordFormat::wav, false, kSampleRate);
    std::vector<int16_t> heard(2 * kBlockLength, 7);
    std::vector<int16_t> input(2 * kBlockLength, 3);
    constexpr int kBlocks = 50;
    for (int b = 0; b < kBlocks; ++b) recorder.offer(heard.data(), input.data(), kRightChannel, kBlockLength);
    recorder.stop();
    EXPECT_GT(recorder.frames_lost(), 0);
    EXPECT_EQ(recorder.frames_written() + recorder.frames_lost(), int64_t{kBlocks} * kBlockLength);
    const Sound sound = read_sound(final_path);
    EXPECT_EQ(static_cast<int64_t>(sound.samples.size()), recorder.frames_written());
}

TEST(Recorder, AFolderThatCannotBeWrittenIsAnErrorAtStart) {
    Recorder recorder;
    EXPECT_THROW(recorder.start("/nonexistent-folder/x.flac", RecordFormat::flac, false, kSampleRate),
                 std::runtime_error);
    EXPECT_FALSE(recorder.recording());
    // A name already taken is never replaced.
    TempDir dir;
    const std::string taken = (dir.path / "taken.wav").string();
    { std::FILE* f = std::fopen(taken.c_str(), "w"); std::fputs("keep", f); std::fclose(f); }
    recorder.start(taken, RecordFormat::wav, false, kSampleRate);
    const std::string saved = recorder.stop();
    EXPECT_EQ(fs::path(saved).filename(), "taken-2.wav");
    EXPECT_EQ(fs::file_size(taken), 4u);
}

}  // namespace
}  // namespace vortane
