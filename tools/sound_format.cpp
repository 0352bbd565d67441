// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sound_format.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "tools/tool_error.h"

namespace vortane {

namespace {

// Turns a file extension or a type name into a libsndfile format value, and answers questions
// about such a value. Both output_format_for() and output_format_named() go through
// format_for_type(), which finds the container, adds a sample encoding and has libsndfile confirm
// the pair for the channels and rate. check_output_rate() and format_streams() work on a finished
// format value, so they come after that choice. No state is kept between calls, and a refusal is
// thrown as a usage error.
std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);  // the dot
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Extensions in common use that libsndfile's own table spells differently.
int alias_major(const std::string& ext) {
    // These spellings are tried before libsndfile's table, so they win over it. Ogg and Opus share
    // one container here; format_for_type() tells them apart by the extension again.
    if (ext == "ogg" || ext == "opus") return SF_FORMAT_OGG;
    if (ext == "aif" || ext == "aifc") return SF_FORMAT_AIFF;
    if (ext == "snd") return SF_FORMAT_AU;
    if (ext == "mp3" || ext == "mp2" || ext == "mp1") return SF_FORMAT_MPEG;
    return 0;
}

// The first major format in libsndfile's table whose extension matches.
int table_major(const std::string& ext) {
    int count = 0;
    // A null file handle is right here: the query is about the library, not about an open file.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The field is an index going in and the major format coming out, so it is set afresh for
        // each entry.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
        if (info.extension != nullptr && ext == info.extension) return info.format;
    }
    return 0;
}

constexpr std::array<int, 5> kOpusRates{8000, 12000, 16000, 24000, 48000};
constexpr std::array<int, 9> kMpegRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int kVorbisMaxRate = 200000;
constexpr int kFlacAnyRateMax = 65535;  // above it only multiples of 10 ...
constexpr int kFlacMaxRate = 655350;    // ... up to this

template <size_t N>
std::string rate_list(const std::array<int, N>& rates) {
    std::string out;
    for (size_t i = 0; i < N; ++i) {
        // The last separator differs, which gives "8000, 12000, 16000, 24000 or 48000 Hz".
        if (i > 0) out += i + 1 == N ? " or " : ", ";
        out += std::to_string(rates[i]);
    }
    return out + " Hz";
}

template <size_t N>
bool one_of(int rate, const std::array<int, N>& rates) {
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

}  // namespace

void check_output_rate(const std::string& path, int format, int sample_rate) {
    // Opus, MP3 and Vorbis are recognised by their encoding, but FLAC by its container, since its
    // samples carry an ordinary PCM subtype.
    const int subtype = format & SF_FORMAT_SUBMASK;
    std::string name;
    std::string takes;
    if (subtype == SF_FORMAT_OPUS && !one_of(sample_rate, kOpusRates)) {
        name = "Opus";
        takes = rate_list(kOpusRates);
    } else if (subtype == SF_FORMAT_MPEG_LAYER_III && !one_of(sample_rate, kMpegRates)) {
        name = "MP3";
        takes = rate_list(kMpegRates);
    } else if (subtype == SF_FORMAT_VORBIS && sample_rate > kVorbisMaxRate) {
        name = "Ogg Vorbis";
        takes = "up to " + std::to_string(kVorbisMaxRate) + " Hz";
    } else if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && sample_rate > kFlacAnyRateMax &&
               (sample_rate % 10 != 0 || sample_rate > kFlacMaxRate)) {
        // 88201 Hz ends up here, being above 65535 and no multiple of 10, and so does 700000 Hz,
        // above the top limit; 96000 Hz passes.
        name = "FLAC";
        takes = "up to " + std::to_string(kFlacAnyRateMax) + " Hz, and multiples of 10 Hz up to " +
                std::to_string(kFlacMaxRate) + " Hz";
    } else {
        // Formats without a rate rule above pass unexamined.
        return;
    }
    throw usage_error("OUTPUT '" + path + "': " + name + " cannot hold sound at " + std::to_string(sample_rate) +
                     " Hz, INPUT's rate (it takes " + takes + "); choose another format");
}

namespace {

bool takes(int format, int channels, int sample_rate) {
    // The fields left at zero play no part; libsndfile judges only the format, channels and rate
    // together.
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    return sf_format_check(&info) != 0;
}

// The format for a type named as an extension (lower case, no dot), or 0 when
// libsndfile knows no such type. Throws a usage ToolError when the container
// cannot hold the sound.
int format_for_type(const std::string& ext, int channels, int sample_rate, const SampleChoice& samples) {
    int major = alias_major(ext);
    if (major == 0) major = table_major(ext);
    // 0 leaves the wording to the callers, which name either OUTPUT's extension or the option at
    // fault.
    if (major == 0) return 0;
    // Headerless samples need a byte order that does not depend on the machine.
    const int endian = major == SF_FORMAT_RAW ? SF_ENDIAN_LITTLE : 0;

    if (major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG) {
        // Only samples named by option are refused. INPUT's own subtype is merely a preference and
        // is ignored for compressed types.
        if (samples.required) throw usage_error("'." + ext + "' is a compressed type: -e and -b do not apply to it");
        const int codec = major == SF_FORMAT_MPEG ? SF_FORMAT_MPEG_LAYER_III
                          : ext == "opus"          ? SF_FORMAT_OPUS
                                                   : SF_FORMAT_VORBIS;
        // A combination libsndfile refuses falls through to the error at the end, as a refused
        // 16-bit PCM does.
        if (takes(major | codec, channels, sample_rate)) return major | codec;
    } else {
        // Subtype 0 means no preference and goes straight on to 16-bit PCM.
        if (samples.subtype != 0 && takes(major | samples.subtype | endian, channels, sample_rate)) {
            return major | samples.subtype | endian;
        }
        // Samples asked for by option must not quietly become 16-bit. Without that demand they
        // may: double samples bound for FLAC, which holds only integers, end as 16-bit PCM.
        if (samples.required) {
            throw usage_error("cannot write " + std::to_string(channels) + "-channel sound as '." + ext +
                              "' with the samples -e and -b name");
        }
        if (takes(major | SF_FORMAT_PCM_16 | endian, channels, sample_rate)) return major | SF_FORMAT_PCM_16 | endian;
    }
    throw usage_error("cannot write " + std::to_string(channels) + "-channel sound as '." + ext + "'");
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

int output_format_for(const std::string& path, int channels, int sample_rate, const SampleChoice& samples) {
    const std::string ext = lower_extension(path);
    // A name such as ".wav" also ends here, because std::filesystem takes a leading dot as part of
    // the name and not as the start of an extension.
    if (ext.empty()) {
        throw usage_error("OUTPUT '" + path + "' has no extension to choose its format by (.wav, .flac, .ogg, ...)");
    }
    const int format = format_for_type(ext, channels, sample_rate, samples);
    if (format == 0) throw usage_error("unknown output format '." + ext + "' (use .wav, .flac, .ogg, ...)");
    return format;
}

int output_format_named(const std::string& type, int channels, int sample_rate, const SampleChoice& samples) {
    // The table and alias lookups compare exact lower-case text, so "WAV" has to be lowered first;
    // output_format_for() gets the same from lower_extension().
    const int format = format_for_type(lower(type), channels, sample_rate, samples);
    if (format == 0) {
        throw usage_error("--output-format: unknown format '" + type + "' (use " + kStreamableTypes + ", ...)");
    }
    return format;
}

bool format_streams(int format) {
    // The mask drops the encoding and byte order, so one case covers all variants of a container.
    // A container not listed counts as needing to seek.
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_AU: case SF_FORMAT_RAW: case SF_FORMAT_FLAC: case SF_FORMAT_OGG: case SF_FORMAT_MPEG:
        case SF_FORMAT_IRCAM: case SF_FORMAT_PAF: case SF_FORMAT_AVR: case SF_FORMAT_MPC2K: case SF_FORMAT_PVF:
            return true;
        default:
            return false;
    }
}

}  // namespace vortane
