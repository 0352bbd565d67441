// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libsndfile format of an output file, chosen by its extension.
#include <string>

namespace vortane {

// The sample form wanted in OUTPUT (SF_FORMAT_PCM_24, _FLOAT, ...; 0 for
// none): INPUT's, kept where the container takes it, or the one -e and -b
// name, which must be taken.
struct SampleChoice {
    int subtype = 0;
    bool required = false;
};

// The SF_FORMAT_* value for writing a file named path with the given channels
// and rate: the container its extension names, with the chosen samples where
// it takes them and 16-bit PCM otherwise (Vorbis for Ogg, Opus for .opus,
// Layer III for .mp3). Throws a usage ToolError for an extension libsndfile
// does not know or a container that cannot hold the sound.
int output_format_for(const std::string& path, int channels, int sample_rate, const SampleChoice& samples = {});

// The same for a type named as an extension would be, without the dot
// ("au", "wav", "flac", ...; any case): for --output-format and -t.
int output_format_named(const std::string& type, int channels, int sample_rate, const SampleChoice& samples = {});

// The types standard output takes, for messages and the help, and the one it
// gets by default: AU holds rate and channels in a header that needs no
// patching afterwards, and keeps 16-bit samples exact.
inline constexpr char kStreamableTypes[] = "au, raw, flac, ogg, opus, mp3";
inline constexpr char kStdoutDefaultType[] = "au";

// True when libsndfile writes the format front to back without seeking back
// to patch a header, so it can go down a pipe. WAV, AIFF, CAF, W64 and the
// like cannot.
bool format_streams(int format);

// Throws a usage ToolError naming the format and the rates it takes when an
// encoding with fixed or limited rates (Opus, MP3, Vorbis, FLAC) cannot hold
// sound at sample_rate.
void check_output_rate(const std::string& path, int format, int sample_rate);

}  // namespace vortane
