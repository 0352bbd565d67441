#include "engine/signal_path.h"

#include <algorithm>
#include <cstring>

namespace vortane {

namespace {

void draw_spectrum(SignalPath& path) {
    const ProcessingState& st = path.state;
    SpectrumMarks marks;
    marks.clipped = st.clip_flag.load(std::memory_order_relaxed) != 0;
    marks.show_edges = st.filter_mode.load(std::memory_order_relaxed) != mode_bypass;
    marks.edge_low = st.edge_low.load(std::memory_order_relaxed);
    marks.edge_high = st.edge_high.load(std::memory_order_relaxed);
    spectrum_draw(path.spectrum.spectrum_avg, 1, kAnalysisBins, marks, path.pictures.back());
    path.pictures.publish();
}

int run_block(const int16_t* input, int16_t* output, unsigned long frames, void* path) {
    return audio_callback(input, output, frames, *static_cast<SignalPath*>(path));
}

}  // namespace

void filter_block(FilterPath& path, int16_t* output) {
    ProcessingState& st = path.state;
    const Taps& taps = st.active_taps.take();
    fir_block(path.filter_input, path.filter_output, kBlockLength, taps.data(), taps.size(), path.fir, st.cw_width);

    int32_t clip = 0;
    for (int32_t k = 0; k < kBlockLength; ++k) {
        const int32_t v = path.filter_output[k];
        // Saturate: a value beyond the 16-bit range would otherwise wrap into loud noise.
        const auto s = static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
        if (output != nullptr) {
            output[2 * k] = s;
            output[2 * k + 1] = s;
        }
        if (v > kClipThreshold) clip = 1;  // positive side only
    }
    st.clip_flag.store(clip, std::memory_order_relaxed);
}

int audio_callback(const int16_t* input, int16_t* output, unsigned long frames, SignalPath& path) {
    if (frames != static_cast<unsigned long>(kBlockLength) || input == nullptr) {
        if (output != nullptr) std::memset(output, 0, frames * kChannels * sizeof(int16_t));
        return 0;
    }
    ProcessingState& st = path.state;

    for (int32_t k = 0; k < kBlockLength; ++k) {
        const int32_t v = input[2 * k + 1];
        path.filter_input[k] = v;
        path.spectrum.spectrum_input[k] = v;
    }

    if (path.spectrum_enabled) {
        spectrum_compute(path.spectrum);
        spectrum_average(path.spectrum, st.avg_divisor.load(std::memory_order_relaxed));
        draw_spectrum(path);  // coloured by the previous block's clip_flag
    }

    filter_block(path, output);
    return 0;
}

BlockCallback block_callback(SignalPath& path) { return BlockCallback{run_block, &path}; }

}  // namespace vortane
