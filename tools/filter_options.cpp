// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/filter_options.h"

#include <cctype>
#include <string_view>

#include "cmdline/option_loop.h"
#include "cmdline/whole_number.h"
#include "control/filter_mode_control.h"
#include "control/filter_presets.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

// INPUT has not been opened while options are read, so this caps the number given, not the
// channels the file really has: 65536 passes here and 65537 is refused.
constexpr int32_t kMaxInputChannel = 1 << 16;  // --channel: more than any file holds
// The minimum lies above zero because ToolOptions::dial uses 0 for "not given": a --dial that was
// accepted can't be mistaken for a missing one in the tests below.
constexpr int32_t kMinDialHz = 100000;          // --dial: 100 kHz ..
// The maximum stays under int32_t's 2147483647, which leaves room to add an audio pitch of a few
// thousand Hz to the dial frequency without overflow.
constexpr int32_t kMaxDialHz = 2000000000;      // .. 2 GHz

// Checks length and characters, not structure: "K1ABC/P" passes, "K1 ABC" fails at the space.
// Refusing the empty string matters, since an empty ToolOptions::call means that --call was not
// given.
bool is_call_sign(const std::string& text) {
    if (text.empty() || text.size() > 16) return false;
    for (char c : text) {
        // Where char is signed, a byte above 127 is negative, and passing that to isalnum is
        // undefined behaviour; the cast brings it into 0..255 first.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/') return false;
    }
    return true;
}

// The default start_up doubles as "nothing chosen yet", so the first filter option gets through
// and a second one throws, even when it repeats the first: "--cw 400 --cw 200" fails at the second
// --cw. Callers run this before they look at the value, so the conflict is reported ahead of a bad
// value.
void set_choice(FilterRequest& filter, FilterChoice choice, const std::string& option) {
    if (filter.choice != FilterChoice::start_up) {
        throw usage_error(option + ": only one filter can be chosen");
    }
    filter.choice = choice;
}

// Splits at the first comma and holds each half to the range of its own bar: "300,2400" gives low
// 300 and high 2400. The ranges are enforced here because the bars clamp silently, so
// choose_filter could merely report a mismatch afterwards. Both fields are written after the last
// check, so a throw leaves them as they were.
void parse_ssb_edges(FilterRequest& filter, const std::string& option, const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) throw usage_error(option + ": expected LOW,HIGH, got '" + text + "'");
    const int32_t low = whole_number(option + " LOW", std::string_view(text).substr(0, comma),
                                     {kSsbLowBarRange.min, kSsbLowBarRange.max, "Hz"});
    // With "300," comma + 1 equals the length of the text, which substr accepts: HIGH becomes an
    // empty view for whole_number to judge, not an out_of_range exception. A second comma stays
    // inside HIGH's text.
    const int32_t high = whole_number(option + " HIGH", std::string_view(text).substr(comma + 1),
                                      {kSsbHighBarRange.min, kSsbHighBarRange.max, "Hz"});
    // Equal edges are let through. Crossed ones must stop here, because set_ssb_bars picks its
    // order of moves on the assumption that low is not above high.
    if (low > high) throw usage_error(option + ": the low edge " + std::to_string(low) +
                                      " is above the high edge " + std::to_string(high));
    filter.ssb_low = low;
    filter.ssb_high = high;
}

// Tells the option loop whether a name takes a value: the first list holds the flags, the second
// the names whose value set_option reads. A name added to either list also needs a branch in
// set_option, or it falls through to the option table there.
OptionArity tool_option_arity(std::string_view name) {
    const OptionArity arity = arity_among(
        name, {"--bypass", "--sharp", "--min-phase", "--mono", "--quiet", "--print-taps", "--help", "--version", "--track", "--decode",
               "--skim"},
        {"--cw", "--ssb", "--cw-width", "--ssb-edges", "--pitch", "--channel", "--output-format", "--dial", "--call"});
    // The shared table is asked after the tool's own lists, so a name found in both keeps the
    // arity given here.
    return arity != OptionArity::unknown ? arity : table_option_arity(name, OptionProgram::filter);
}

// An empty result means that the word is no short form known here. The views point at string
// literals, so they stay valid after the return. -t, -r, -c, -e and -b are left out because the
// own_words callback in parse_tool_options takes them.
std::string_view long_name(std::string_view word) {
    if (word == "-h") return "--help";
    if (word == "-q") return "--quiet";
    return {};
}

// Stores one option and checks its value alone; rules that involve several options wait until the
// whole line is read, so "--pitch 700 --cw 400" and the reverse order give the same request. The
// exception is the filter choice, which set_choice guards at once. A repeated plain setting
// overwrites the earlier one: "--pitch 500 --pitch 700" leaves 700.
void set_option(ToolOptions& opts, const std::string& name, const std::string& value) {
    FilterRequest& f = opts.filter;
    if (name == "--help") {
        opts.help = true;
    } else if (name == "--version") {
        opts.version = true;
    } else if (name == "--bypass") {
        set_choice(f, FilterChoice::bypass, name);
    } else if (name == "--cw") {
        set_choice(f, FilterChoice::cw_preset, name);
        // A preset has to match an entry of the preset list, the same list that --help prints, so
        // the text and the check change together. The width field is shared with --cw-width; the
        // choice tells which button it belongs to.
        f.width = one_of(name, value, preset_values(PresetKind::cw), "Hz");
    } else if (name == "--ssb") {
        set_choice(f, FilterChoice::ssb_preset, name);
        f.upper = one_of(name, value, preset_values(PresetKind::ssb), "Hz");
    } else if (name == "--cw-width") {
        set_choice(f, FilterChoice::cw_manual, name);
        // Unlike --cw, this takes whole numbers between the presets too, as long as they lie in
        // the bar's range.
        f.width = whole_number(name, value, {kCwBarRange.min, kCwBarRange.max, "Hz"});
    } else if (name == "--ssb-edges") {
        set_choice(f, FilterChoice::ssb_manual, name);
        parse_ssb_edges(f, name, value);
    } else if (name == "--sharp") {
        f.sharp = true;
    } else if (name == "--min-phase") {
        f.min_phase = true;
    } else if (name == "--pitch") {
        // Kept whatever the filter choice is: choose_filter fills the pitch box before it presses
        // a button, so the CW bands are designed around this value.
        f.pitch = whole_number(name, value, {kPitchRange.min, kPitchRange.max, "Hz"});
    } else if (name == "--channel") {
        // The field is an optional and is filled here alone, so an explicit "--channel 1" stays
        // distinct from no option, which picks the second channel of a stereo file.
        opts.channel = whole_number(name, value, {1, kMaxInputChannel, ""});
    } else if (name == "--output-format") {
        // An empty output_format means "go by OUTPUT's extension", so "--output-format=" would be
        // silently ignored if it were let through.
        if (value.empty()) throw usage_error(name + " needs a value");
        opts.output_format = value;
    } else if (name == "--mono") {
        opts.mono_output = true;
    } else if (name == "--quiet") {
        opts.quiet = true;
    } else if (name == "--print-taps") {
        opts.print_taps = true;
    } else if (name == "--track") {
        opts.track = true;
    } else if (name == "--decode") {
        opts.decode = true;
    } else if (name == "--skim") {
        opts.skim = true;
    } else if (name == "--dial") {
        opts.dial = whole_number(name, value, {kMinDialHz, kMaxDialHz, "Hz"});
    } else if (name == "--call") {
        if (!is_call_sign(value)) {
            throw usage_error(name + ": '" + value + "' is not a call sign (letters and digits, / between parts)");
        }
        opts.call = value;
    } else {
        // Names without a branch above are recorded as rows of the shared option table;
        // parse_tool_options turns them into stage settings once all have been read.
        take_table_option(opts.table, name, value, OptionProgram::filter);
    }
}

// --track and --decode listen to a CW signal, and --decode's text has
// standard output to itself.
void check_cw_taps(const ToolOptions& opts, const std::vector<std::string>& files) {
    // The start-up choice fails this test as well, so --decode or --track without a filter option
    // is refused, not given a CW filter by default. When both are present the message names
    // --decode.
    const FilterChoice c = opts.filter.choice;
    if (c != FilterChoice::cw_preset && c != FilterChoice::cw_manual) {
        throw usage_error(std::string(opts.decode ? "--decode" : "--track") + " needs a CW filter (--cw or --cw-width)");
    }
    // The size test comes first because files[1] exists only when OUTPUT was given. INPUT as "-"
    // is fine, and a third file is left to the count check in parse_tool_options.
    if (opts.decode && files.size() == 2 && files[1] == kStdStream) {
        throw usage_error("--decode writes the text to standard output: OUTPUT cannot be '-'");
    }
}

// --skim listens to the whole band before the band-pass (any filter), its
// lines have standard output to themselves, and spots need both the dial
// frequency and the spotter.
void check_skim(const ToolOptions& opts, const std::vector<std::string>& files) {
    if (opts.decode) throw usage_error("--skim and --decode both write text to standard output: give one");
    if (files.size() == 2 && files[1] == kStdStream) {
        throw usage_error("--skim writes its lines to standard output: OUTPUT cannot be '-'");
    }
    // Comparing the two conditions with != is an exclusive or: --dial without --call gives true !=
    // false and throws, while both or neither pass. Neither means plain skimming without spots.
    if ((opts.dial != 0) != !opts.call.empty()) throw usage_error("spots need both --dial and --call");
}

// The filter choices' lines of --help, their values from the preset list
// and the control's ranges.
std::string filter_options_help() {
    // Formats the same range constants that set_option checks against, so the help follows when a
    // bar's range changes. The "300 Hz" lower edge and "default 600" in the text below are
    // literals and have to be kept in step by hand.
    auto range = [](BarRange r) { return range_text({r.min, r.max, "Hz"}); };
    return "  --cw WIDTH           CW preset: " + choice_text(preset_values(PresetKind::cw), "Hz") +
           " centred on the pitch\n"
           "  --ssb UPPER          SSB preset: 300 Hz up to " + choice_text(preset_values(PresetKind::ssb), "Hz") +
           "\n"
           "  --bypass             Bypass: the 100..4000 Hz band-pass\n"
           "  --cw-width WIDTH     manual CW width, " + range(kCwBarRange) + " centred on the pitch\n"
           "  --ssb-edges LOW,HIGH manual SSB edges, LOW " + range(kSsbLowBarRange) + ", HIGH " +
           range(kSsbHighBarRange) + ", LOW <= HIGH\n"
           "  --pitch HZ           CW pitch, " + range(kPitchRange) + " (default 600)\n";
}

}  // namespace

// Works in two passes: read_options walks the words and fills opts, files and form through the
// callbacks, then the checks below judge the combination. The order of those checks decides which
// message a line with several mistakes gets, and each early return skips the checks after it.
ToolOptions parse_tool_options(const std::vector<std::string>& args) {
    ToolOptions opts;
    std::vector<std::string> files;
    StreamForm form;  // what -t, -r, ... said of the next file

    // The callbacks hold references to opts, form and files, all locals of this function, so the
    // grammar must not outlive this call.
    OptionGrammar grammar;
    grammar.arity = tool_option_arity;
    grammar.take = [&opts](const std::string& name, const std::string& value) { set_option(opts, name, value); };
    grammar.long_name_of = long_name;
    // Returns how many words it used: 0 leaves the word to the other rules, 2 covers an option and
    // its value, as in "-r 48000". The settings pile up in form until a file name claims them.
    grammar.own_words = [&form](const std::vector<std::string>& words, size_t i) -> size_t {
        if (!is_stream_form_option(words[i])) return 0;
        set_stream_form_option(form, words[i], value_after(words, i));
        return 2;
    };
    grammar.operand = [&](const std::string& file) {
        // The first file takes the pending form as INPUT's, the second as OUTPUT's. Further files
        // get none but are still added to the list, so that the count check can refuse them.
        if (files.size() < 2) (files.empty() ? opts.input_form : opts.output_form) = form;
        // Starting afresh keeps one file's description from leaking into the next: in "-t raw -r
        // 48000 in.raw out.wav" the type and rate go to in.raw, and out.wav gets an empty form.
        form = StreamForm{};
        files.push_back(file);
    };
    // After "--" a word that begins with a dash is a file name, so a recording called "-x.wav" can
    // be given.
    grammar.double_dash_ends_options = true;
    try {
        read_options(args, 0, grammar);
    } catch (const OptionError& e) {
        // The shared command-line code has its own exception type; rethrowing it as a usage error
        // keeps the promise of ToolError with exit code 2.
        throw usage_error(e.what());
    }
    // Done after the loop, when every table row is known whatever its order, and before the first
    // return, so stages is filled on each path out of this function.
    opts.stages = stage_settings_of(opts.table);

    // Help and version need no files, so they leave before the checks on combinations. A bad
    // option or value met during the loop has already thrown by then, even with --help on the
    // line.
    if (opts.help || opts.version) return opts;
    // The operand callback empties form at each file, so anything left here came after the last
    // file name, as the -r in "in.raw out.wav -r 48000".
    if (!form.empty()) {
        throw usage_error("-t, -r, -c, -e and -b describe the file named after them: put them before INPUT or OUTPUT");
    }
    if (!opts.output_form.type.empty() && !opts.output_format.empty()) {
        throw usage_error("-t before OUTPUT and --output-format both name its type: give one");
    }
    check_stream_forms(opts.input_form, opts.output_form);
    // Leaves with input and output empty, ahead of the CW, skimmer and file-count checks, which
    // concern a run over a recording.
    if (opts.print_taps) {
        if (!files.empty()) throw usage_error("--print-taps reads and writes no files");
        return opts;
    }
    if (opts.track || opts.decode) check_cw_taps(opts, files);
    if (opts.skim) check_skim(opts, files);
    // check_skim has already made sure that the two come as a pair under --skim; this catches
    // either of them without it.
    if ((opts.dial != 0 || !opts.call.empty()) && !opts.skim) throw usage_error("--dial and --call go with --skim");
    // One file is enough when the result is text: output stays empty, which filter_file takes as
    // "write no sound". With two files the run goes on below and writes the sound as well.
    if ((opts.decode || opts.skim) && files.size() == 1) {
        opts.input = files[0];
        return opts;
    }
    if (files.size() != 2) {
        // Reached with no file, with one file outside the text modes, or with three and more; the
        // first two share a message.
        throw usage_error(files.size() < 2 ? "expected INPUT and OUTPUT (see --help)"
                                           : "too many files: expected only INPUT and OUTPUT");
    }
    opts.input = files[0];
    opts.output = files[1];
    return opts;
}

// Joins hand-written raw strings with the generated filter and stage sections. Inside the raw
// parts backslashes, quotes and line breaks are printed as they stand, and a closing parenthesis
// directly followed by a double quote would end the string. Limits written out in the prose, such
// as the --dial range, don't follow the constants and must be edited along with them.
std::string tool_usage() {
    return std::string(R"(Usage: vortane-filter [options] INPUT OUTPUT
       vortane-filter --decode [options] INPUT [OUTPUT]
       vortane-filter --skim [--dial HZ --call CALL] [options] INPUT [OUTPUT]
       vortane-filter [filter options] --print-taps

Runs a recording through the signal path of the live Vortane program: the same
200-tap band-pass, chosen by the same code as the window's buttons, in blocks
of 1024 frames at 10240 Hz. Any format libsndfile reads is accepted (WAV, FLAC,
OGG, AIFF, ...). The format of OUTPUT follows its extension: .wav, .flac, .aiff,
.au, .caf, .w64 and the other containers libsndfile knows get INPUT's samples
(16-bit, 24-bit, float, ...) where they hold them, else 16-bit PCM; .ogg and
.oga get Vorbis, .opus Opus, .mp3 MPEG Layer III. OUTPUT has INPUT's rate,
and some encodings take only some rates: Opus 8000, 12000, 16000, 24000 or
48000 Hz; MP3 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz;
Vorbis up to 200000 Hz; FLAC up to 65535 Hz and multiples of 10 Hz up to
655350 Hz. Another rate is refused before anything is written (exit 2). INPUT
rates outside 1000..1000000 Hz are refused as a damaged header (exit 1).
Options take their value as --option VALUE or --option=VALUE.

Standard input and output: INPUT "-" reads standard input, OUTPUT "-" writes
standard output (name a file called - as ./-). Through a pipe libsndfile reads
WAV, AU, AIFF, Ogg and other types with a header, but not FLAC (redirect a FLAC
file with < instead). A pipe's length is not known: no progress bar and no
cut-short warning then. Standard output takes only types that need no seeking
back to finish their header:
  --output-format TYPE the type of OUTPUT by name, as an extension without the
                       dot; for "-" one of au (the default: samples exact,
                       rate and channels in a header that streams), raw
                       (bare little-endian samples), flac, ogg, opus, mp3;
                       wav, aiff, caf, w64 and such are refused (exit 2).
                       For a named OUTPUT it overrides the extension.

With OUTPUT "-" only the sound goes to standard output; the closing line goes
to standard error. Standard output is written as the sound is made, not
atomically: a run that fails or is interrupted has already sent part of it,
and ends with exit 1 and one error line (or by the signal). A reader that
stops early (| head) ends the run so, with "Broken pipe". Sound is never
written to, or read from, a terminal.

Raw samples, as sox writes them: these options describe the file named after
them, INPUT or OUTPUT (as in sox, each before its own file):
  -t TYPE              the type, as --output-format; "-t raw" before INPUT reads
                       headerless little-endian samples (other types are known
                       by their header)
  -r RATE              raw INPUT's rate, 1000..1000000 Hz ("48k" too); needed
                       for raw INPUT; before OUTPUT only INPUT's rate is taken
  -c CHANNELS          raw INPUT's channels, 1..64 (default 1); before OUTPUT
                       its channels, each the filtered signal
  -e signed|unsigned|float
  -b BITS              the samples: signed 8, 16, 24 or 32 bits, unsigned 8,
                       float 32 or 64 (default: signed 16; -e float: 32);
                       before OUTPUT the samples it gets (default: INPUT's)
Raw INPUT from a pipe is filtered as it comes: each 1024-frame block is
written as soon as it is filtered (about 0.1 s behind the input at 10240 Hz,
up to 0.3 s at other rates), so a live stream plays live:
  rtl_fm -M usb -f 7.030M -s 48k - | vortane-filter -t raw -r 48000 -c 1 \
      --cw 400 - -t raw - | aplay -r 48000 -f S16_LE -c 1

Filter (choose at most one; default: the start-up filter, Bypass, 100..4000 Hz):
)" + filter_options_help() + R"(  --sharp              Sharp (default off): a CW band gets its width at -6 dB and 60 dB
                       of stop band, with up to 1001 taps; SSB and Bypass are unchanged
  --min-phase          minimum phase (default off): CW and SSB bands (Sharp too)
                       get the same magnitude response with a fraction of the
                       delay (CW 400: 3 ms in place of 10); Bypass is unchanged
As in the window, every band is designed within 100..4000 Hz, and a CW width
below 600 Hz (preset or manual) multiplies the filtered signal by 5.

Stages (all off by default; the blanker before the band-pass, the others after
it, in this order; --notch, --auto-notch, --nr2 and --apf as in the window):
)" + table_options_help(23, OptionProgram::filter, true) + R"(With --binaural OUTPUT is stereo (--mono is refused); with --agc or a
--volume other than 0 a limiter keeps every sample under full scale.

CW listening (CW choices only; the sound is not changed by them):
  --track              the pitch follows the tone nearest to it, within 150 Hz,
                       heard before the band-pass, as the window's Track box
                       does (the band-pass and the peaking filter move with it)
  --decode             decode the Morse code after the band-pass and the
                       stages: the text goes to standard output, the speed
                       and notes to standard error; then OUTPUT may be left
                       out (vortane-filter --decode [options] INPUT), and it
                       cannot be "-"

Skimmer (any filter; the sound is not changed by it):
  --skim               find every CW signal from 200 to 3500 Hz of INPUT
                       (before the band-pass), up to 16 at once, and decode
                       each: one line per stretch of text on standard output,
                       "SECONDS s  PITCH Hz  WPM  SNR dB  TEXT" (seconds from
                       the start of INPUT, SNR in 500 Hz); OUTPUT may be left
                       out, and it cannot be "-"
  --dial HZ            with --skim and --call: the dial frequency, 100000..
                       2000000000 Hz; a station calling CQ (its call after CQ,
                       DE or TEST) gets a spot line in the DX-cluster form at
                       dial + pitch, the time in UTC
  --call CALL          with --skim and --dial: the spotter's call sign

Channels:
  --channel N          filter input channel N (1 = first); default: the second
                       channel of a stereo (or wider) file, the only one of a mono file.
                       A warning tells when it is silent while another is not.
  --mono               write a mono OUTPUT; default: as many channels as INPUT
                       has, each the filtered signal (or -c before OUTPUT)

Other:
  --print-taps         print the 200 coefficients of the chosen filter, one per
                       line, and exit (the x5 narrow-CW gain is not included)
  -q, --quiet          no progress bar and no closing summary line
  -h, --help           this text
  --version            print the program's name and version, and exit

A file at 10240 Hz is not resampled: a 16-bit one gives exactly the live
program's samples on a device or JACK graph at 10240 Hz (at other device rates
the live program converts too, with speexdsp). Other rates are converted to
10240 Hz and back with libsoxr.
Samples that are not 16-bit, and all samples after conversion to 10240 Hz, are
scaled to the 16-bit range, rounded to the nearest integer (halves away from
zero) and clamped. A filtered value beyond full scale is clipped to the 16-bit
range, as on the live output, and so is any value beyond full scale after
conversion back to the file's rate. OUTPUT has INPUT's length and
sample rate; the last partial block is padded with silence. A NaN sample
counts as silence and an infinite one as full scale of its sign, before any
conversion, so it touches no sample around it.

An option that changes nothing with the filter chosen (--apf with SSB,
--nr2-level without --nr2, --sharp with SSB, ...) gets a note on standard
error; -q leaves notes out. On a terminal, long files show a progress bar on
standard error. At the end one
line on standard output (standard error when OUTPUT is "-") tells how many
samples were clipped: filtered beyond full scale and held at it (a frame of
the binaural pair counts once). An INPUT that holds fewer frames than its header
promises (a file cut short, or a FLAC file whose decoder stops early) is
filtered as far as it goes, with a warning and exit 0. The length libsndfile
gives an MP3 is an estimate, so MP3 files get no such warning.

An OUTPUT file is written as a hidden file beside its final place
(.NAME.partial-XXXXXX, NAME shortened if need be), synced to disk and renamed
when complete, so a failed or interrupted run, or a power cut, leaves no
partial file and an existing OUTPUT as it was. A signal that ends the run
removes the hidden file; signals ignored at start (nohup) stay ignored. One
left by a run that could not remove it (SIGKILL, a crash) is removed by the
next run for the same OUTPUT once it is 10 s old and no run holds it. An
existing OUTPUT keeps its mode and owner; one the user may not write is refused
(Permission denied); a symbolic link is written through to its target and a
device is written in place.

Exit status: 0 done (also after the cut-short warning), 1 a file could not be
read or written, or standard output could not be written, 2 bad usage or
option value (also a type that cannot stream to standard output, or an output
format that cannot hold the rate).
)");
}

std::string tool_version() {
    // The compiler joins these adjacent literals, so VORTANE_VERSION has to expand to a quoted
    // string, not a bare number.
    return "vortane-filter " VORTANE_VERSION "\n";
}

}  // namespace vortane
