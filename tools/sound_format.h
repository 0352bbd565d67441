#pragma once
// The libsndfile format of an output file, chosen by its extension.
#include <string>

namespace vortane {

// The SF_FORMAT_* value for writing a file named path with the given channels
// and rate: the container its extension names, with 16-bit PCM samples (Vorbis
// for Ogg, Opus for .opus, Layer III for .mp3). Throws a usage ToolError for an
// extension libsndfile does not know or a container that cannot hold them.
int output_format_for(const std::string& path, int channels, int sample_rate);

// Throws a runtime ToolError naming the format and the rates it takes when an
// encoding with fixed or limited rates (Opus, MP3, Vorbis, FLAC) cannot hold
// sound at sample_rate.
void check_output_rate(const std::string& path, int format, int sample_rate);

}  // namespace vortane
