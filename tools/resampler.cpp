// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/resampler.h"

#include <algorithm>
#include <string>

#include "tools/tool_error.h"

namespace vortane {

namespace {

// Converts one channel of doubles by feeding libsoxr small pieces and passing what comes out to
// the caller's sink through one reused buffer. process() can be called repeatedly and turns to
// drain() when the buffer comes back full; flush() ends the input, so it comes last. The sink must
// use or copy its samples before it returns, because the next conversion overwrites them.
void check(soxr_error_t err) {
    if (err != nullptr) throw file_error(std::string("sample rate conversion failed: ") + err);
}

}  // namespace

// From 48000 to 8000 Hz a call gets 4096 * 6 = 24576 samples and yields about 4096. Beyond a ratio
// of 4096 the quotient truncates to 0, and max() keeps the feed at 1.
Resampler::Resampler(double input_rate, double output_rate)
    // Input that gives about half a slice, so each call's output fits; at a
    // large ratio one sample at a time, its output drained slice by slice.
    : input_per_slice_(std::max<size_t>(1, static_cast<size_t>(kSlice / 2 * input_rate / output_rate))),
      out_(kSlice) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_ = soxr_create(input_rate, output_rate, 1, &err, &io, &quality, &runtime);
    if (soxr_ == nullptr || err != nullptr) {
        // The destructor does not run when a constructor throws, so the converter is freed here.
        if (soxr_ != nullptr) soxr_delete(soxr_);
        soxr_ = nullptr;
        throw file_error(std::string("cannot convert the sample rate: ") + soxr_strerror(err));
    }
}

Resampler::~Resampler() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::process(const double* in, size_t count, const Sink& sink) {
    size_t taken = 0;
    while (taken < count) {
        const size_t give = std::min(count - taken, input_per_slice_);
        size_t idone = 0;
        size_t odone = 0;
        check(soxr_process(soxr_, in + taken, give, &idone, out_.data(), out_.size(), &odone));
        if (odone > 0) sink(out_.data(), odone);
        if (odone == out_.size()) drain(sink);
        // libsoxr may take less than it was offered; the rest is offered again on the next round.
        taken += idone;
        if (idone == 0 && odone == 0) throw file_error("sample rate conversion stalled");
    }
}

void Resampler::drain(const Sink& sink) {
    // A non-null input of length 0 asks for output without ending the input.
    static const double kNoInput = 0.0;
    for (;;) {
        size_t odone = 0;
        check(soxr_process(soxr_, &kNoInput, 0, nullptr, out_.data(), out_.size(), &odone));
        if (odone > 0) sink(out_.data(), odone);
        if (odone < out_.size()) return;
    }
}

void Resampler::flush(const Sink& sink) {
    for (;;) {
        size_t odone = 0;
        check(soxr_process(soxr_, nullptr, 0, nullptr, out_.data(), out_.size(), &odone));
        // Only an empty result ends the flush; a partly filled buffer does not.
        if (odone == 0) return;
        sink(out_.data(), odone);
    }
}

}  // namespace vortane
