// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the file tool's tests: a scratch folder, writing and reading
// sound files with libsndfile, and the filter core run directly as reference.
#include <algorithm>
#include <sndfile.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/fir_stream.h"
#include "engine/processing_state.h"

namespace vortane::test {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory (or under base), removed with
// everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "vortane-filter-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
        return out;
    }

private:
    fs::path path_;
};

struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<double> samples;  // interleaved, in the 16-bit scale (-32768..32767)

    int64_t frames() const { return channels == 0 ? 0 : static_cast<int64_t>(samples.size()) / channels; }
    double at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
    std::vector<double> channel(int c) const {
        std::vector<double> out;
        for (int64_t k = 0; k < frames(); ++k) out.push_back(at(k, c));
        return out;
    }
};

// Writes interleaved 16-bit samples; format as SF_FORMAT_*.
inline void write_sound16(const std::string& path, int rate, int channels, const std::vector<int16_t>& interleaved,
                          int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error(std::string("cannot write test file: ") + sf_strerror(nullptr));
    sf_writef_short(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(f);
}

// Writes interleaved doubles in -1..1 (unclipped) as 32-bit float samples.
inline void write_sound_float(const std::string& path, int rate, int channels, const std::vector<double>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error(std::string("cannot write test file: ") + sf_strerror(nullptr));
    sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(f);
}

// Writes interleaved doubles in -1..1 in any format (SF_FORMAT_*), raw ones too.
inline void write_sound_doubles(const std::string& path, int rate, int channels, const std::vector<double>& interleaved,
                                int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error(std::string("cannot write test file: ") + sf_strerror(nullptr));
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(f);
}

inline Sound read_sound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Sound s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    std::vector<double> buf(4096 * static_cast<size_t>(info.channels));
    sf_count_t got;
    while ((got = sf_readf_double(f, buf.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < got * info.channels; ++i) s.samples.push_back(buf[static_cast<size_t>(i)] * 32768.0);
    }
    sf_close(f);
    return s;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline Taps design_band(double low, double high) {
    Taps taps{};
    DesignScratch scratch;
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, low, high, scratch);
    return taps;
}

// The filter core run directly over the input, padded with silence to whole
// blocks, narrowed to 16 bits as the live output is. Returns input.size()
// samples; blocks_near_full_scale counts blocks with a value above 32000.
inline std::vector<int16_t> reference_filter(const std::vector<int16_t>& input, const Taps& taps, int32_t cw_width,
                                             int64_t* clipped_samples = nullptr) {
    const size_t blocks = (input.size() + kBlockLength - 1) / kBlockLength;
    std::vector<int32_t> in(blocks * kBlockLength, 0);
    std::copy(input.begin(), input.end(), in.begin());
    std::vector<int32_t> out(in.size());
    FirState fir;
    std::atomic<int32_t> width{cw_width};
    fir_block(in.data(), out.data(), static_cast<int32_t>(in.size()), taps.data(), taps.size(), fir, width);
    if (clipped_samples != nullptr) {
        *clipped_samples = std::count_if(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(input.size()),
                                         [](int32_t v) { return v > 32767 || v < -32768; });
    }
    std::vector<int16_t> result(input.size());
    for (size_t i = 0; i < input.size(); ++i) result[i] = static_cast<int16_t>(std::clamp(out[i], -32768, 32767));
    return result;
}

// Complex amplitude of the frequency f (Hz) in x[begin..end) at rate: a
// tone A cos(2 pi f t + phi) gives A e^{i phi}.
inline std::complex<double> tone_at(const std::vector<double>& x, size_t begin, size_t end, double f, double rate) {
    const double pi = std::acos(-1.0);
    std::complex<double> sum = 0.0;
    for (size_t n = begin; n < end; ++n) {
        sum += x[n] * std::polar(1.0, -2.0 * pi * f * static_cast<double>(n) / rate);
    }
    return 2.0 * sum / static_cast<double>(end - begin);
}

}  // namespace vortane::test
