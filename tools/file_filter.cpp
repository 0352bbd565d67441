// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/file_filter.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "tools/atomic_sound_writer.h"
#include "engine/signal_path.h"
#include "tools/output_path.h"
#include "tools/pipeline_stages.h"
#include "tools/resampler.h"
#include "tools/sound_format.h"
#include "tools/sound_reader.h"
#include "tools/stdout_sound_writer.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

constexpr int64_t kReadFrames = 8192;

int chosen_channel(const ToolOptions& opts, const SoundReader& reader) {
    const int channels = reader.channels();
    if (!opts.channel) return channels >= 2 ? 1 : 0;
    if (*opts.channel > channels) {
        const std::string input = opts.input == kStdStream ? "standard input" : "INPUT '" + opts.input + "'";
        throw usage_error("--channel " + std::to_string(*opts.channel) + ": " + input + " has " +
                          std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
    }
    return *opts.channel - 1;
}

// Reads one channel of INPUT, chunk by chunk: as stored 16-bit samples, or as
// doubles in the 16-bit scale.
class ChannelReader {
public:
    ChannelReader(SoundReader& reader, int channel)
        : reader_(reader), channel_(static_cast<size_t>(channel)), stride_(static_cast<size_t>(reader.channels())) {}

    // Each returns the frames read, 0 at the end.
    size_t read(std::vector<int16_t>& out) {
        raw16_.resize(static_cast<size_t>(kReadFrames) * stride_);
        const size_t got = static_cast<size_t>(reader_.read(raw16_.data(), kReadFrames));
        out.resize(got);
        for (size_t k = 0; k < got; ++k) out[k] = raw16_[k * stride_ + channel_];
        return got;
    }

    size_t read(std::vector<double>& out) {
        rawd_.resize(static_cast<size_t>(kReadFrames) * stride_);
        const size_t got = static_cast<size_t>(reader_.read(rawd_.data(), kReadFrames));
        out.resize(got);
        for (size_t k = 0; k < got; ++k) out[k] = finite_sample(rawd_[k * stride_ + channel_] * kFullScale16);
        return got;
    }

private:
    SoundReader& reader_;
    size_t channel_;
    size_t stride_;
    std::vector<int16_t> raw16_;
    std::vector<double> rawd_;
};

// OUTPUT's format: named by --output-format, else by OUTPUT's extension, and
// for standard output one that streams (AU unless named).
int output_format(const ToolOptions& opts, int channels, int rate) {
    if (opts.output != kStdStream) {
        if (!opts.output_format.empty()) return output_format_named(opts.output_format, channels, rate);
        return output_format_for(opts.output, channels, rate);
    }
    const std::string type = opts.output_format.empty() ? kStdoutDefaultType : opts.output_format;
    const int format = output_format_named(type, channels, rate);
    if (!format_streams(format)) {
        throw usage_error("--output-format " + type + " cannot go to standard output: it seeks back to finish its "
                          "header (use " + kStreamableTypes + ", or name an OUTPUT file)");
    }
    return format;
}

// Checks OUTPUT before INPUT is opened: an unknown type is a usage error, and
// sound is not sent to a terminal.
void check_output(const ToolOptions& opts, int channels) {
    if (opts.output != kStdStream) check_output_path(opts.input, opts.output);
    output_format(opts, channels, kSampleRate);
    if (opts.output == kStdStream && ::isatty(STDOUT_FILENO) == 1) {
        throw usage_error("OUTPUT '-' writes sound to standard output, which is a terminal: pipe or redirect it");
    }
}

// Where the sound goes when only the decoded text is wanted.
class NoSoundWriter : public SoundWriter {
public:
    void write(const int16_t*, int64_t) override {}
    void write(const double*, int64_t) override {}
    void commit() override {}
};

std::unique_ptr<SoundWriter> open_output(const ToolOptions& opts, int format, int channels, int rate) {
    if (opts.output.empty()) return std::make_unique<NoSoundWriter>();
    if (opts.output == kStdStream) return std::make_unique<StdoutSoundWriter>(format, channels, rate);
    return std::make_unique<AtomicSoundWriter>(opts.output, format, channels, rate);
}

}  // namespace

FilterRunResult filter_file(const ToolOptions& opts, ProcessingState& state, const ProgressFn& progress,
                            const BlockFn& after_block) {
    const int out_channels = opts.mono_output ? 1 : 2;
    const bool sound_out = !opts.output.empty();
    if (sound_out) check_output(opts, out_channels);

    SoundReader reader(opts.input);
    const int channel = chosen_channel(opts, reader);
    const int rate = reader.sample_rate();
    const bool resample = rate != kSampleRate;

    const int format = sound_out ? output_format(opts, out_channels, rate) : 0;
    if (sound_out) check_output_rate(opts.output, format, rate);
    const std::unique_ptr<SoundWriter> writer = open_output(opts, format, out_channels, rate);
    OutputStage output(*writer, out_channels);

    // Frames read so far: OUTPUT may be written up to here (the filtered signal
    // never runs ahead of its input), so what comes out is written as it comes.
    int64_t frames_read = 0;
    const auto to_file = [&](const auto* s, size_t n) {
        output.put(s, n);
        output.drain(frames_read);
    };

    // At another rate: to 10240 Hz before the blocks, back to the file's rate after.
    std::optional<Resampler> down;
    std::optional<Resampler> up;
    std::vector<double> filtered;
    BlockStage::Sink to_output = [&](const int16_t* s, size_t n) { to_file(s, n); };
    if (resample) {
        down.emplace(rate, kSampleRate);
        up.emplace(kSampleRate, rate);
        to_output = [&](const int16_t* s, size_t n) {
            filtered.assign(s, s + n);
            up->process(filtered.data(), n, to_file);
        };
    }
    auto path = std::make_unique<FilterPath>(state);
    apply_stages(opts.stages, *path);
    path->cw.track = opts.track;
    path->cw.decode = opts.decode;
    BlockStage blocks(*path, to_output);
    if (after_block) blocks.after_block = [&] { after_block(*path, false); };
    const Resampler::Sink to_blocks = [&](const double* s, size_t n) { blocks.put(s, n); };

    ChannelReader source(reader, channel);
    const bool exact = !resample && reader.is_pcm16();  // stored 16-bit samples go in unchanged
    std::vector<int16_t> chunk16;
    std::vector<double> chunkd;
    for (;;) {
        const size_t got = exact ? source.read(chunk16) : source.read(chunkd);
        if (got == 0) break;
        frames_read += static_cast<int64_t>(got);
        if (exact) {
            blocks.put(chunk16.data(), got);
        } else if (!resample) {
            blocks.put(chunkd.data(), got);
        } else {
            down->process(chunkd.data(), got, to_blocks);
        }
        output.drain(frames_read);
        if (progress) progress(frames_read, reader.length_known() ? reader.frames() : 0, rate);
    }

    output.end_at(frames_read);
    if (resample) down->flush(to_blocks);
    blocks.finish();
    if (after_block) after_block(*path, true);
    if (resample) up->flush(to_file);
    output.finish(frames_read);
    writer->commit();

    FilterRunResult result;
    result.frames = frames_read;
    result.promised_frames = reader.promised_frames();
    result.blocks = blocks.blocks();
    result.clipped_blocks = blocks.clipped_blocks();
    result.sample_rate = rate;
    result.input_channel = channel + 1;
    result.resampled = resample;
    return result;
}

}  // namespace vortane
