#pragma once
// Streaming sample-rate conversion of one channel of doubles with libsoxr
// (high quality, linear phase). libsoxr hides its own filter delay: output
// sample k lines up with input time k / output_rate.
#include <soxr.h>

#include <cstddef>
#include <vector>

namespace vortane {

class Resampler {
public:
    // Throws a runtime ToolError when libsoxr cannot make the converter.
    Resampler(double input_rate, double output_rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts in[0..count-1] and appends what comes out to out (out is not cleared).
    void process(const double* in, size_t count, std::vector<double>& out);
    // Ends the input and appends the converter's last samples to out.
    void flush(std::vector<double>& out);

private:
    double ratio_;
    soxr_t soxr_ = nullptr;
};

}  // namespace vortane
