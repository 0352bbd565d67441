// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/file_filter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
#include "tools/raw_pcm.h"
#include "tools/stream_form.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

// Takes one channel of the input through the filter path at kSampleRate and writes the result at
// the input's own rate. Chunks go from ChannelReader, through a down-converter if the rates
// differ, into BlockStage, whose sink passes the filtered samples through any up-converters to
// OutputStage and the writer. Options are checked as far as possible before the input is opened,
// and again once its real channels and rate are known. At the end the stages are emptied in the
// order the data runs, and the writer is committed last.
constexpr int64_t kReadFrames = 8192;

// The option counts channels from 1, the result from 0: --channel 2 gives 1. Without the option
// the second channel is taken when there is one, else the only one.
int chosen_channel(const ToolOptions& opts, const SampleSource& reader) {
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
// doubles in the 16-bit scale. Notes the peak of every channel on the way.
class ChannelReader {
public:
    // With the length unknown, 48000 Hz gives chunks of 480 frames, while 4000 Hz would give 40
    // and is raised to 64.
    ChannelReader(SampleSource& reader, int channel)
        : reader_(reader), channel_(static_cast<size_t>(channel)), stride_(static_cast<size_t>(reader.channels())),
          // From a pipe, about 10 ms at a time: a live stream is not held
          // back until a large chunk has come.
          chunk_(reader.length_known() ? kReadFrames : std::max<int64_t>(64, reader.sample_rate() / 100)),
          peaks_(stride_, 0.0) {}

    // Each returns the frames read, 0 at the end.
    size_t read(std::vector<int16_t>& out) {
        // The buffer holds whole frames of all channels; out is then cut to the frames that really
        // came, so a short read leaves no stale samples.
        raw16_.resize(static_cast<size_t>(chunk_) * stride_);
        const size_t got = static_cast<size_t>(reader_.read(raw16_.data(), chunk_));
        out.resize(got);
        for (size_t k = 0; k < got; ++k) out[k] = raw16_[k * stride_ + channel_];
        // Goes over every channel, not just the chosen one; i % stride_ is the channel of an
        // interleaved value. A sample of -32768 counts as 32768.
        for (size_t i = 0; i < got * stride_; ++i) note(i % stride_, std::abs(static_cast<double>(raw16_[i])));
        return got;
    }

    size_t read(std::vector<double>& out) {
        rawd_.resize(static_cast<size_t>(chunk_) * stride_);
        const size_t got = static_cast<size_t>(reader_.read(rawd_.data(), chunk_));
        out.resize(got);
        // Scaled first and then passed through finite_sample, as for the peaks below, so the peak
        // is taken from the same value that the filter gets.
        for (size_t k = 0; k < got; ++k) out[k] = finite_sample(rawd_[k * stride_ + channel_] * kFullScale16);
        for (size_t i = 0; i < got * stride_; ++i) note(i % stride_, std::abs(finite_sample(rawd_[i] * kFullScale16)));
        return got;
    }

    const std::vector<double>& peaks() const { return peaks_; }

private:
    void note(size_t channel, double magnitude) { peaks_[channel] = std::max(peaks_[channel], magnitude); }

    SampleSource& reader_;
    size_t channel_;
    // Must stay declared before peaks_, whose size the constructor takes from it.
    size_t stride_;
    int64_t chunk_;
    std::vector<int16_t> raw16_;
    std::vector<double> rawd_;
    std::vector<double> peaks_;
};

std::unique_ptr<SampleSource> open_input(const ToolOptions& opts) {
    if (!opts.input_form.is_raw()) return std::make_unique<SoundReader>(opts.input);
    // A raw input has no header, so its rate must be present in the options by now. Channels
    // default to 1, and a subtype of 0, meaning that no sample form was named, becomes 16-bit PCM.
    const int subtype = sample_subtype(opts.input_form, "INPUT");
    return std::make_unique<RawPcmReader>(opts.input, *opts.input_form.rate, opts.input_form.channels.value_or(1),
                                          subtype != 0 ? subtype : SF_FORMAT_PCM_16);
}

// OUTPUT's channels: as -c before OUTPUT or --mono say, else INPUT's.
int output_channels(const ToolOptions& opts, int input_channels) {
    if (opts.output_form.channels) {
        // --mono together with -c 1 says the same thing twice and passes.
        if (opts.mono_output && *opts.output_form.channels != 1) {
            throw usage_error("--mono and -c " + std::to_string(*opts.output_form.channels) +
                              " before OUTPUT disagree: give one");
        }
        return *opts.output_form.channels;
    }
    return opts.mono_output ? 1 : input_channels;
}

// The sample form OUTPUT gets: the one -e and -b name, else INPUT's where the
// type takes it (a compressed INPUT's decoded samples have no form to keep).
SampleChoice output_samples(const ToolOptions& opts, int input_subtype) {
    // The flag separates a form the user named (true) from one merely carried over from the input
    // (false).
    if (const int named = sample_subtype(opts.output_form, "OUTPUT"); named != 0) return {named, true};
    switch (input_subtype) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_16: case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE: case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return {input_subtype, false};
        default:
            return {};
    }
}

// OUTPUT's format: named by -t or --output-format, else by OUTPUT's
// extension, and for standard output one that streams (AU unless named).
int output_format(const ToolOptions& opts, int channels, int rate, const SampleChoice& samples = {}) {
    // -t wins over --output-format when both are given, and option follows the same choice so that
    // the error below names the right one.
    const std::string& named = opts.output_form.type.empty() ? opts.output_format : opts.output_form.type;
    const std::string option = opts.output_form.type.empty() ? "--output-format" : "-t";
    if (opts.output != kStdStream) {
        if (!named.empty()) return output_format_named(named, channels, rate, samples);
        return output_format_for(opts.output, channels, rate, samples);
    }
    const std::string type = named.empty() ? kStdoutDefaultType : named;
    const int format = output_format_named(type, channels, rate, samples);
    if (!format_streams(format)) {
        throw usage_error(option + " " + type + " cannot go to standard output: it seeks back to finish its "
                          "header (use " + kStreamableTypes + ", or name an OUTPUT file)");
    }
    return format;
}

// Checks OUTPUT before INPUT is opened: an unknown type is a usage error, and
// sound is not sent to a terminal.
void check_output(const ToolOptions& opts, int channels) {
    if (opts.output != kStdStream) check_output_path(opts.input, opts.output);
    // Called for its errors only; the result is dropped. The input's rate is not known yet, so
    // kSampleRate stands in, and filter_file works out the real format later.
    output_format(opts, channels, kSampleRate);
    if (opts.output == kStdStream && ::isatty(STDOUT_FILENO) == 1) {
        throw usage_error("OUTPUT '-' writes sound to standard output, which is a terminal: pipe or redirect it");
    }
}

// Where the sound goes when only the decoded text is wanted.
class NoSoundWriter : public SoundWriter {
public:
    // Discarding here lets the decode-only run use the same stages, finish and commit as one with
    // sound.
    void write(const int16_t*, int64_t) override {}
    void write(const double*, int64_t) override {}
    void commit() override {}
};

// An empty output name means no sound is wanted, and format is then 0 and unused.
std::unique_ptr<SoundWriter> open_output(const ToolOptions& opts, int format, int channels, int rate) {
    if (opts.output.empty()) return std::make_unique<NoSoundWriter>();
    if (opts.output == kStdStream) return std::make_unique<StdoutSoundWriter>(format, channels, rate);
    return std::make_unique<AtomicSoundWriter>(opts.output, format, channels, rate);
}

}  // namespace

FilterRunResult filter_file(const ToolOptions& opts, ProcessingState& state, const ProgressFn& progress,
                            const ChannelCheckFn& channel_check, const BlockFn& after_block) {
    const bool binaural = opts.stages.enabled(StageId::binaural);
    if (binaural && opts.mono_output) throw usage_error("--binaural writes a stereo OUTPUT: leave out --mono");
    const int filtered_channels = binaural ? 2 : 1;
    const bool sound_out = !opts.output.empty();
    // The input is still closed here, so its channel count is taken from the options, or as 1.
    if (sound_out) check_output(opts, binaural ? 2 : output_channels(opts, opts.input_form.channels.value_or(1)));

    const std::unique_ptr<SampleSource> input = open_input(opts);
    SampleSource& reader = *input;
    const int channel = chosen_channel(opts, reader);
    const int rate = reader.sample_rate();
    const bool resample = rate != kSampleRate;
    // A rate before OUTPUT can only confirm the input's rate; it never asks for a conversion.
    if (opts.output_form.rate && *opts.output_form.rate != rate) {
        throw usage_error("-r " + std::to_string(*opts.output_form.rate) + " before OUTPUT: OUTPUT has INPUT's rate, " +
                          std::to_string(rate) + " Hz");
    }

    const int out_channels = binaural ? 2 : output_channels(opts, reader.channels());
    if (binaural && opts.output_form.channels && *opts.output_form.channels != 2)
        throw usage_error("--binaural writes a stereo OUTPUT: -c before OUTPUT must be 2");
    const int format = sound_out ? output_format(opts, out_channels, rate, output_samples(opts, reader.subtype())) : 0;
    if (sound_out) check_output_rate(opts.output, format, rate);
    // Opened after the checks on channels, rate and format, so a combination they refuse does not
    // get as far as creating an output.
    const std::unique_ptr<SoundWriter> writer = open_output(opts, format, out_channels, rate);
    OutputStage output(*writer, out_channels, filtered_channels);

    // Frames read so far: OUTPUT may be written up to here (the filtered signal
    // never runs ahead of its input), so what comes out is written as it comes.
    int64_t frames_read = 0;
    // Generic because samples arrive as 16-bit values straight from the blocks, or as doubles from
    // the converters. n counts frames, not values.
    const auto to_file = [&](const auto* s, size_t n) {
        output.put(s, n);
        output.drain(frames_read);
    };

    // At another rate: to 10240 Hz before the blocks, back to the file's rate
    // after (each channel of the binaural pair by a converter of its own).
    std::optional<Resampler> down;
    std::optional<Resampler> up;
    std::optional<Resampler> up_right;
    std::vector<double> filtered;
    std::vector<double> filtered_right;
    std::vector<double> left_out;
    std::vector<double> pair_out;
    BlockStage::Sink to_output = [&](const int16_t* s, size_t n) { to_file(s, n); };
    // The two converters of the binaural pair: what both have given is put
    // back together in frames.
    std::vector<double> right_out;
    const auto pair_up = [&] {
        // The two sides may differ in length, and the surplus waits for the next call: with 480
        // values on the left and 478 on the right, 478 frames are written and 2 left values stay.
        const size_t n = std::min(left_out.size(), right_out.size());
        if (n == 0) return;
        pair_out.resize(2 * n);
        for (size_t k = 0; k < n; ++k) {
            pair_out[2 * k] = left_out[k];
            pair_out[2 * k + 1] = right_out[k];
        }
        left_out.erase(left_out.begin(), left_out.begin() + static_cast<std::ptrdiff_t>(n));
        right_out.erase(right_out.begin(), right_out.begin() + static_cast<std::ptrdiff_t>(n));
        to_file(pair_out.data(), n);
    };
    const Resampler::Sink keep_left = [&](const double* s, size_t n) { left_out.insert(left_out.end(), s, s + n); };
    // Only the right side triggers the pairing, so the left converter has to run first for each
    // block.
    const Resampler::Sink pair_right = [&](const double* s, size_t n) {
        right_out.insert(right_out.end(), s, s + n);
        pair_up();
    };
    if (resample) {
        down.emplace(rate, kSampleRate);
        up.emplace(kSampleRate, rate);
        to_output = [&](const int16_t* s, size_t n) {
            filtered.assign(s, s + n);
            up->process(filtered.data(), n, to_file);
        };
        if (binaural) {
            up_right.emplace(kSampleRate, rate);
            // For the pair n counts frames, so s holds 2 * n values, left before right; they are
            // split because each converter takes a single channel.
            to_output = [&](const int16_t* s, size_t n) {
                filtered.resize(n);
                filtered_right.resize(n);
                for (size_t k = 0; k < n; ++k) {
                    filtered[k] = s[2 * k];
                    filtered_right[k] = s[2 * k + 1];
                }
                up->process(filtered.data(), n, keep_left);
                up_right->process(filtered_right.data(), n, pair_right);
            };
        }
    }
    auto path = std::make_unique<FilterPath>(state);
    apply_stages(opts.stages, *path);
    path->cw.track = opts.track;
    path->cw.decode = opts.decode;
    // Built once to_output has its final form for this rate and channel count.
    BlockStage blocks(*path, to_output, binaural);
    if (after_block) blocks.after_block = [&] { after_block(*path, false); };
    const Resampler::Sink to_blocks = [&](const double* s, size_t n) { blocks.put(s, n); };

    ChannelReader source(reader, channel);
    // Needs both conditions: a converter takes doubles, and other sample forms would lose
    // precision if read as 16-bit.
    const bool exact = !resample && reader.is_pcm16();  // stored 16-bit samples go in unchanged
    std::vector<int16_t> chunk16;
    std::vector<double> chunkd;
    for (;;) {
        const size_t got = exact ? source.read(chunk16) : source.read(chunkd);
        if (got == 0) break;
        // Counted before the chunk is processed, because to_file drains up to this figure while
        // the blocks run.
        frames_read += static_cast<int64_t>(got);
        if (exact) {
            blocks.put(chunk16.data(), got);
        } else if (!resample) {
            blocks.put(chunkd.data(), got);
        } else {
            down->process(chunkd.data(), got, to_blocks);
        }
        // Also reached when the chunk completed no block and to_file was not called.
        output.drain(frames_read);
        if (progress) progress(frames_read, reader.length_known() ? reader.frames() : 0, rate);
        // True for one chunk at most, the one that crosses the mark. If the mark were 96000
        // frames, a chunk from 95520 to 96000 would call the check, and the next, starting at
        // 96000, would not. An input that ends earlier never calls it.
        if (channel_check && !reader.length_known() &&
            frames_read - static_cast<int64_t>(got) < static_cast<int64_t>(kChannelCheckSeconds) * rate &&
            frames_read >= static_cast<int64_t>(kChannelCheckSeconds) * rate) {
            channel_check(source.peaks(), channel + 1);
        }
    }

    // The final length is given before the tails arrive. Then each stage is emptied into the next:
    // the down-converter may still feed the blocks, and the blocks the up-converters, so another
    // order would lose the end of the sound.
    output.end_at(frames_read);
    if (resample) down->flush(to_blocks);
    blocks.finish();
    // The one call with last set, made after the final block so that the listener sees the whole
    // signal.
    if (after_block) after_block(*path, true);
    if (resample && binaural) {
        // Left before right again: the other way round, the last left values would be stored with
        // nothing left to pair and write them.
        up->flush(keep_left);
        up_right->flush(pair_right);
    } else if (resample) {
        up->flush(to_file);
    }
    output.finish(frames_read);
    // An exception anywhere above skips this, and the output stays uncommitted.
    writer->commit();

    FilterRunResult result;
    result.frames = frames_read;
    result.promised_frames = reader.promised_frames();
    result.end_reason = reader.end_reason();
    result.dropped_bytes = reader.dropped_bytes();
    result.blocks = blocks.blocks();
    result.clipped_blocks = blocks.clipped_blocks();
    result.clipped_samples = blocks.clipped_samples();
    result.sample_rate = rate;
    // Back to counting from 1, as the --channel option does.
    result.input_channel = channel + 1;
    result.channel_peaks = source.peaks();
    result.resampled = resample;
    return result;
}

}  // namespace vortane
