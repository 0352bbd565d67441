// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Between a device's periods (any size, floating-point samples, one buffer per
// channel, the device's own rate) and the program's blocks (10240 Hz,
// interleaved 16-bit stereo, a fixed number of frames): gathers the device's
// input into whole blocks, runs the block callback on each, and plays its
// output back in the device's periods. Where the device runs at another rate,
// speexdsp converts in both directions (quality 5: pass band flat to 4 kHz,
// images and aliases below -99 dB, about 3.9 ms of delay each way; see
// bench/measure/resampler_quality.cpp). At 10240 Hz nothing is converted and the
// samples pass exactly: a float f becomes round(f * 32768), held to the 16-bit
// range, and a 16-bit s becomes s / 32768.
//
// Where it converts, the low-latency blocks (kLowLatencyBlock frames asked)
// are run kConvertedLowLatencyBlock frames at a time instead: the wait for a
// whole block is then the least part of the delay. block() tells the size used.
//
// The output starts with just enough silence that the device never waits for
// a block: the least that keeps every period covered, found once per period
// size. Everything is allocated by prepare(); process() and set_period() do
// no allocation, lock or I/O and may run on the audio thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/duplex_stream.h"

struct SpeexResamplerState_;

namespace vortane {

class RateAdapter {
public:
    static constexpr int kChannels = 2;

    RateAdapter() = default;
    ~RateAdapter();
    RateAdapter(const RateAdapter&) = delete;
    RateAdapter& operator=(const RateAdapter&) = delete;

    // Sets the adapter up for a device at device_rate whose periods hold at most
    // max_period frames, starting with periods of period frames, and the
    // program's blocks of block frames (or of the finer converted low-latency
    // block, see above). Not on the audio thread.
    bool prepare(unsigned device_rate, unsigned long max_period, unsigned long period, unsigned long block,
                 std::string& error);

    // Starts over for periods of a new size (at most max_period): empties the
    // buffers and lays down the silence this size needs. False if too large.
    bool set_period(unsigned long period);

    // One device period: reads frames frames of each input channel, writes as
    // many to each output channel, and runs callback once per block gathered.
    // Blocks the output lacks (which only a period larger than prepared can
    // cause) are played as silence and counted as dropouts. Returns what the
    // callback returned last (0 to go on).
    int process(const float* const input[kChannels], float* const output[kChannels], unsigned long frames,
                const BlockCallback& callback, StreamHealth& health);

    // The delay it adds from input to output, in seconds: the silence laid
    // down (the wait for a whole block) and the rate converters' filters.
    double latency() const;

    // The block size that device_rate and the asked block give.
    static unsigned long block_for(unsigned device_rate, unsigned long asked);

    unsigned device_rate() const { return device_rate_; }
    unsigned long block() const { return block_; }
    unsigned long period() const { return period_; }
    unsigned long max_period() const { return max_period_; }
    bool converts() const { return down_ != nullptr; }

    // The silence in frames at 10240 Hz that keeps the output covered for a
    // device at device_rate with the given period and block: simulated over
    // the cycles in which the pattern of block boundaries repeats.
    static unsigned long lead_frames(unsigned device_rate, unsigned long period, unsigned long block);

private:
    void release();
    void gather(const float* const input[kChannels], unsigned long frames);
    int run_blocks(const BlockCallback& callback, StreamHealth& health);
    void play(float* const output[kChannels], unsigned long frames, StreamHealth& health);

    unsigned device_rate_ = 0;
    unsigned long max_period_ = 0;
    unsigned long period_ = 0;
    unsigned long block_ = 0;
    SpeexResamplerState_* down_ = nullptr;  // device rate -> 10240 Hz
    SpeexResamplerState_* up_ = nullptr;    // 10240 Hz -> device rate

    // Input at 10240 Hz, interleaved, not yet a whole block (linear: the
    // first frame is at the start).
    std::vector<int16_t> gathered_;
    unsigned long gathered_frames_ = 0;
    // Output of the blocks at 10240 Hz, interleaved, in a ring.
    std::vector<int16_t> ring_;
    unsigned long ring_frames_ = 0;  // capacity
    unsigned long ring_read_ = 0;
    unsigned long ring_fill_ = 0;
    std::atomic<unsigned long> lead_{0};  // silence laid down at the start; read by latency()
    std::vector<int16_t> block_out_;
    // Scratch, one buffer per channel, for the rate converters: the input
    // converter's output and the output converter's input, at 10240 Hz.
    std::vector<float> converted_[kChannels];
    std::vector<float> to_convert_[kChannels];
};

// The exact conversions between the devices' floats and the program's 16 bits.
int16_t to_int16(float x);
inline float to_float(int16_t s) { return static_cast<float>(s) / 32768.0f; }

}  // namespace vortane
