// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Streaming sample-rate conversion of one channel of doubles with libsoxr
// (high quality, linear phase). libsoxr hides its own filter delay: output
// sample k lines up with input time k / output_rate.
#include <soxr.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace vortane {

class Resampler {
public:
    // Receives the converted samples, a slice at a time.
    using Sink = std::function<void(const double*, size_t)>;
    // The most samples one slice holds: memory stays bounded whatever the ratio.
    static constexpr size_t kSlice = 8192;

    // Throws a runtime ToolError when libsoxr cannot make the converter.
    Resampler(double input_rate, double output_rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts in[0..count-1] and hands what comes out to sink.
    void process(const double* in, size_t count, const Sink& sink);
    // Ends the input and hands the converter's last samples to sink.
    void flush(const Sink& sink);

private:
    // Hands on slices until the converter has no more ready.
    void drain(const Sink& sink);

    size_t input_per_slice_;
    soxr_t soxr_ = nullptr;
    std::vector<double> out_;
};

}  // namespace vortane
