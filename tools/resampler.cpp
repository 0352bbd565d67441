#include "tools/resampler.h"

#include <string>

#include "tools/tool_error.h"

namespace vortane {

Resampler::Resampler(double input_rate, double output_rate) : ratio_(output_rate / input_rate) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_ = soxr_create(input_rate, output_rate, 1, &err, &io, &quality, &runtime);
    if (soxr_ == nullptr || err != nullptr) {
        if (soxr_ != nullptr) soxr_delete(soxr_);
        soxr_ = nullptr;
        throw file_error(std::string("cannot convert the sample rate: ") + soxr_strerror(err));
    }
}

Resampler::~Resampler() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::process(const double* in, size_t count, std::vector<double>& out) {
    // Room for what count samples give, plus a margin for what the converter
    // held back from earlier calls; loop until all input is taken.
    const size_t room = static_cast<size_t>(static_cast<double>(count) * ratio_) + 64;
    size_t taken = 0;
    while (taken < count) {
        const size_t start = out.size();
        out.resize(start + room);
        size_t idone = 0;
        size_t odone = 0;
        const soxr_error_t err =
            soxr_process(soxr_, in + taken, count - taken, &idone, out.data() + start, room, &odone);
        out.resize(start + odone);
        if (err != nullptr) throw file_error(std::string("sample rate conversion failed: ") + err);
        taken += idone;
        if (idone == 0 && odone == 0) throw file_error("sample rate conversion stalled");
    }
}

void Resampler::flush(std::vector<double>& out) {
    constexpr size_t kRoom = 4096;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + kRoom);
        size_t odone = 0;
        const soxr_error_t err = soxr_process(soxr_, nullptr, 0, nullptr, out.data() + start, kRoom, &odone);
        out.resize(start + odone);
        if (err != nullptr) throw file_error(std::string("sample rate conversion failed: ") + err);
        if (odone == 0) break;
    }
}

}  // namespace vortane
