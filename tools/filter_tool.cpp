// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/filter_tool.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "engine/signal_path.h"
#include "engine/processing_state.h"
#include "tools/cw_listener.h"
#include "tools/file_filter.h"
#include "tools/filter_choice.h"
#include "tools/filter_options.h"
#include "tools/option_notes.h"
#include "tools/progress_bar.h"
#include "tools/skim_listener.h"
#include "tools/tool_error.h"

namespace vortane {

namespace {

// Everything printed to out must have reached it: a full disk or a closed
// pipe is an error, not a success with the text lost.
int finish_output(std::FILE* out) {
    const bool flushed = std::fflush(out) == 0;
    // The error number is saved at once, because the string work further down may overwrite errno
    // before the message is built.
    const int flush_errno = errno;
    // Both tests are needed: an earlier write may have failed and left the stream's error mark set
    // even though this last flush succeeds. In that case the message carries no system reason,
    // since errno no longer belongs to the failed write.
    if (flushed && std::ferror(out) == 0) return kExitOk;
    std::string why = "cannot write to standard output";
    if (!flushed) why += std::string(": ") + std::strerror(flush_errno);
    throw file_error(why);
}

// Seventeen significant digits are enough to read each double back as exactly the same value.
void print_taps(const ProcessingState& state, std::FILE* out) {
    for (double t : state.active_taps.installed()) std::fprintf(out, "%.17g\n", t);
}

// Carries out one run in a fixed order: options, filter choice, notes, the filtering itself, then
// the closing lines. Failures travel as exceptions up to run_filter_tool, which turns them into a
// message and an exit code.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal) {
    const ToolOptions opts = parse_tool_options(args);
    if (opts.help) {
        std::fputs(tool_usage().c_str(), out);
        return finish_output(out);
    }
    if (opts.version) {
        std::fputs(tool_version().c_str(), out);
        return kExitOk;
    }

    auto state = std::make_unique<ProcessingState>();
    // Must come before print_taps, which reads the taps installed in this state. Printing them
    // needs no INPUT, so that path returns before filter_file is reached.
    choose_filter(opts.filter, *state);
    if (opts.print_taps) {
        print_taps(*state, out);
        return finish_output(out);
    }

    if (!opts.quiet) {
        for (const std::string& note : notes_for_options(args, opts)) {
            std::fprintf(err, "vortane-filter: note: %s\n", note.c_str());
        }
    }

    // Stays empty until the first progress call, so code that may run earlier has to test it
    // before use.
    std::unique_ptr<ProgressBar> bar;
    // With --decode the text has standard output, and the progress bar (which
    // would break into the text on a terminal) is left out.
    const bool show_progress = err_is_terminal && !opts.quiet && !opts.decode && !opts.skim;
    bool channel_warned = false;
    // Used both as a callback during the run and once after it; channel_warned limits the two uses
    // to one warning. The bar is cleared first so that the warning starts on an empty line, and
    // the next update draws the bar again.
    const auto check_channel = [&](const std::vector<double>& peaks, int filtered) {
        const std::string silent = silent_channel_warning(peaks, filtered);
        if (silent.empty() || channel_warned) return;
        if (bar) bar->clear();
        std::fprintf(err, "vortane-filter: warning: %s\n", silent.c_str());
        std::fflush(err);
        channel_warned = true;
    };
    CwListener listener(opts, *state, out);
    BlockFn after_block;
    std::unique_ptr<SkimListener> skim;
    if (opts.skim) skim = std::make_unique<SkimListener>(opts, out);
    // The callback stays empty unless one of these options needs to see the blocks. The listener
    // exists in every run, but is fed only for --track or --decode.
    if (opts.track || opts.decode || opts.skim) {
        after_block = [&](FilterPath& path, bool last) {
            if (opts.track || opts.decode) listener.after_block(path, last);
            if (skim) skim->after_block(path, last);
        };
    }
    const FilterRunResult result = filter_file(opts, *state, [&](int64_t done, int64_t total, int rate) {
        // A bar object is made even for a short file, only disabled, so the length is judged once.
        // At 48000 Hz the limit is 30 * 48000 = 1440000 frames: a file of 1200000 frames gets no
        // visible bar.
        if (!bar) {
            // Length and rate are known once the file is open: decide at the first chunk.
            const bool long_file = static_cast<double>(total) >= kProgressMinSeconds * rate;
            bar = std::make_unique<ProgressBar>(err, total, show_progress && long_file);
        }
        bar->update(done);
    }, check_channel, after_block);
    // Destroying the bar wipes its line, which has to happen before the closing lines are printed
    // to the same terminal.
    bar.reset();

    // With the sound on standard output, every line goes to standard error.
    std::FILE* text = opts.output == kStdStream || opts.decode || opts.skim ? err : out;
    if (skim) {
        std::fprintf(err, "vortane-filter: skimmed %lld lines, %lld spots\n", static_cast<long long>(skim->lines()),
                     static_cast<long long>(skim->spots()));
    }
    if (opts.decode) {
        std::fprintf(err, "vortane-filter: decoded %lld characters, last speed %.0f WPM\n",
                     static_cast<long long>(listener.characters()), listener.wpm());
    }
    if (opts.track) {
        if (listener.tone_locked()) {
            std::fprintf(err, "vortane-filter: tracked tone at %.1f Hz, pitch %d Hz\n", listener.tone_hz(),
                         static_cast<int>(state->cw_pitch.load()));
        } else {
            std::fprintf(err, "vortane-filter: no steady tone found, pitch %d Hz (unchanged)\n",
                         static_cast<int>(state->cw_pitch.load()));
        }
    }
    if (result.promised_frames > result.frames) {
        // Without a reason from the decoder the bracket in the message reads "(cut short?)"; with
        // one, the reason follows the question mark after a comma.
        const std::string decoder = result.end_reason.empty() ? "" : ", the decoder says: " + result.end_reason;
        std::fprintf(err, "vortane-filter: warning: INPUT '%s' ends after %lld of the %lld frames its header "
                          "promises (cut short?%s); OUTPUT holds the filtered %lld\n",
                     opts.input.c_str(), static_cast<long long>(result.frames),
                     static_cast<long long>(result.promised_frames), decoder.c_str(),
                     static_cast<long long>(result.frames));
    }

    if (result.dropped_bytes > 0) {
        std::fprintf(err, "vortane-filter: warning: INPUT '%s' ends in a partial frame: its last %lld %s, too few "
                          "for a whole frame, %s left out; OUTPUT holds the filtered %lld frames before\n",
                     opts.input.c_str(), static_cast<long long>(result.dropped_bytes),
                     result.dropped_bytes == 1 ? "byte" : "bytes", result.dropped_bytes == 1 ? "is" : "are",
                     static_cast<long long>(result.frames));
    }

    // Covers a run in which the callback found nothing to warn about, now with the peaks of the
    // finished result. If the warning was already given, this prints nothing.
    check_channel(result.channel_peaks, result.input_channel);

    if (!opts.quiet) {
        // What to do about it, where there is something to do.
        std::fprintf(text, "%lld %s clipped%s\n", static_cast<long long>(result.clipped_samples),
                     result.clipped_samples == 1 ? "sample" : "samples",
                     result.clipped_samples > 0 ? " (use --agc or --volume -6)" : "");
    }
    // The closing line may still sit in the stream's buffer, so success is returned only after the
    // flush has worked.
    return finish_output(out);
}

}  // namespace

// The order of the handlers matters, as the first match wins. ToolError comes first because it
// brings its own exit code, and bad_alloc must precede std::exception, its base class. The
// out-of-memory message is a fixed text, so it needs no new string.
int run_filter_tool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                    bool err_is_terminal) {
    try {
        return run(args, out, err, err_is_terminal);
    } catch (const ToolError& e) {
        std::fprintf(err, "vortane-filter: %s\n", e.what());
        return e.exit_code();
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "vortane-filter: out of memory\n");
        return kExitRuntime;
    } catch (const std::exception& e) {
        std::fprintf(err, "vortane-filter: %s\n", e.what());
        return kExitRuntime;
    }
}

}  // namespace vortane
