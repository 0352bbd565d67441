// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The form of the sound in one file, as sox spells it on its command line:
// -t TYPE, -r RATE, -c CHANNELS, -e ENCODING, -b BITS, written before the
// file they describe (INPUT or OUTPUT). They make headerless samples
// ("-t raw") readable and writable, for pipelines such as
//   rtl_fm ... | vortane-filter -t raw -r 48000 -c 1 --cw 400 - -t raw - | aplay ...
#include <optional>
#include <string>
#include <string_view>

namespace vortane {

struct StreamForm {
    std::string type;             // -t: a type named as an extension ("raw", "wav", ...); empty: none
    std::optional<int> rate;      // -r, Hz
    std::optional<int> channels;  // -c
    std::string encoding;         // -e: "signed", "unsigned" or "float"; empty: none
    std::optional<int> bits;      // -b

    bool empty() const { return type.empty() && !rate && !channels && encoding.empty() && !bits; }
    bool is_raw() const { return type == "raw"; }
    // Whether -e or -b named a sample form.
    bool names_samples() const { return !encoding.empty() || bits.has_value(); }
};

// -t, -r, -c, -e and -b: options that describe the next file named.
bool is_stream_form_option(std::string_view name);

// Records one of them in form. Throws OptionError for a number it cannot
// take ("-r 500", "-c 0") and a usage ToolError for another value it cannot
// take ("-e ulaw"), or one given twice for the same file.
void set_stream_form_option(StreamForm& form, const std::string& name, const std::string& value);

// The libsndfile sample form (SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, ...) that -e
// and -b name, with sox's defaults for the one not given (-e signed: 16 bits,
// -e float: 32, -e unsigned: 8; -b 8: signed, -b 32 with no -e: signed);
// 0 when neither is given. Throws a usage ToolError for a pair no type holds
// ("-e float -b 16"). `which` names the file for the message ("INPUT").
int sample_subtype(const StreamForm& form, const std::string& which);

// Checks what the options say of INPUT and of OUTPUT as a whole: raw INPUT
// needs its rate; rate, channels and sample form describe only raw INPUT (a
// header gives its own). Throws a usage ToolError.
void check_stream_forms(const StreamForm& input, const StreamForm& output);

}  // namespace vortane
