// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/stream_form.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

#include "tools/sample_rate_limits.h"
#include "tools/tool_error.h"
#include "cmdline/whole_number.h"

namespace vortane {

namespace {

// Collects the options written before a file name into a StreamForm and checks them.
// set_stream_form_option takes one option at a time and refuses a value that is wrong by itself,
// while check_stream_forms looks at the filled forms for options that do not fit together.
// sample_subtype turns encoding and bits into a libsndfile constant, and the check also runs it
// for its errors.
constexpr int kMaxChannels = 64;

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void once(bool given, const std::string& option) {
    if (given) throw usage_error(option + " is given twice for the same file");
}

}  // namespace

bool is_stream_form_option(std::string_view name) {
    return name == "-t" || name == "-r" || name == "-c" || name == "-e" || name == "-b";
}

void set_stream_form_option(StreamForm& form, const std::string& name, const std::string& value) {
    if (name == "-t") {
        once(!form.type.empty(), name);
        // An empty type reads as no -t at all, so storing one would let a second -t pass the check
        // above.
        if (value.empty()) throw usage_error(name + " needs a type (raw, wav, au, flac, ...)");
        form.type = lower(value);
    } else if (name == "-r") {
        once(form.rate.has_value(), name);
        // As sox takes it: "48000" or "48k".
        form.rate =
            whole_number(name, value, {kMinSampleRate, kMaxSampleRate, "Hz"}, NumberForm::thousands_suffix);
    } else if (name == "-c") {
        once(form.channels.has_value(), name);
        form.channels = whole_number(name, value, {1, kMaxChannels, "channels"});
    } else if (name == "-e") {
        once(!form.encoding.empty(), name);
        const std::string e = lower(value);
        if (e != "signed" && e != "signed-integer" && e != "unsigned" && e != "unsigned-integer" &&
            e != "float" && e != "floating-point") {
            throw usage_error(name + ": '" + value + "' is not signed, unsigned or float");
        }
        // Cuts at the hyphen: "signed-integer" becomes "signed", and "signed" has none and stays
        // whole. "floating-point" leaves "floating", which the next line shortens.
        form.encoding = e.substr(0, e.find('-'));
        if (form.encoding == "floating") form.encoding = "float";
    } else if (name == "-b") {
        once(form.bits.has_value(), name);
        // Only the range is checked here, so 12 passes and sample_subtype refuses it later: -e may
        // still follow -b.
        form.bits = whole_number(name, value, {8, 64, "bits"});
    }
}

int sample_subtype(const StreamForm& form, const std::string& which) {
    if (!form.names_samples()) return 0;
    std::string encoding = form.encoding;
    if (encoding.empty()) encoding = "signed";
    // With -e float alone this gives 32; with -b 24 alone the encoding is signed and the result is
    // SF_FORMAT_PCM_24.
    const int bits = form.bits.value_or(encoding == "float" ? 32 : encoding == "unsigned" ? 8 : 16);
    if (encoding == "signed") {
        switch (bits) {
            case 8: return SF_FORMAT_PCM_S8;
            case 16: return SF_FORMAT_PCM_16;
            case 24: return SF_FORMAT_PCM_24;
            case 32: return SF_FORMAT_PCM_32;
            default: break;
        }
    } else if (encoding == "unsigned") {
        if (bits == 8) return SF_FORMAT_PCM_U8;
    } else if (bits == 32 || bits == 64) {
        return bits == 32 ? SF_FORMAT_FLOAT : SF_FORMAT_DOUBLE;
    }
    // Reached by each pair that matched no return above, such as unsigned with 16 bits or signed
    // with 64.
    throw usage_error("-e " + encoding + " -b " + std::to_string(bits) + " before " + which +
                      ": samples are signed 8, 16, 24 or 32 bits, unsigned 8 or float 32 or 64 bits");
}

void check_stream_forms(const StreamForm& input, const StreamForm& output) {
    if (input.is_raw() && !input.rate) {
        throw usage_error("-t raw before INPUT needs the rate of its samples: -r RATE");
    }
    if (!input.is_raw() && (input.rate || input.channels || input.names_samples())) {
        throw usage_error("-r, -c, -e and -b before INPUT describe headerless samples: add -t raw "
                          "(a file with a header gives its own)");
    }
    // The results are not used: these calls are made for the exception a bad pair throws.
    sample_subtype(input, "INPUT");
    sample_subtype(output, "OUTPUT");
}

}  // namespace vortane
