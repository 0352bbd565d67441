// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/rate_adapter.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/block_pump.h"
#include "audio/stream_format.h"

namespace vortane {

namespace {

// Lets a device callback of one period length and rate drive a block callback of another length at
// kStreamRate. For each period, process() has gather() convert the input to 16-bit program frames,
// run_blocks() run the blocks that are complete and store their output in a ring, and play()
// convert the ring's oldest frames back for the device. prepare() must succeed first: it sizes the
// buffers and creates the converters, which stay null when the rates are equal. set_period()
// starts the ring with enough silence to cover the wait for complete blocks.
constexpr int kQuality = 5;  // see bench/measure/resampler_quality.cpp
// Frames at 10240 Hz a converted period may differ by from its share of the
// time (the converters' phase), allowed for in the silence laid down.
constexpr long long kConverterSlack = 2;

// Frames at 10240 Hz in a period of the device, rounded up, plus the slack.
unsigned long program_frames(unsigned device_rate, unsigned long period) {
    // The product is widened before it is formed, and adding device_rate - 1 rounds the division
    // up. A period of 1103 at 44100 Hz is 256.1 program frames, so 257, and 259 with the slack.
    const unsigned long long num = static_cast<unsigned long long>(period) * kStreamRate;
    return static_cast<unsigned long>((num + device_rate - 1) / device_rate) + kConverterSlack;
}

}  // namespace

// Clamping comes before the cast because 1.0 scales to 32768, one more than int16_t holds; it
// becomes 32767, while -1.0 becomes exactly -32768.
int16_t to_int16(float x) {
    const float scaled = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<int16_t>(std::lrint(scaled));
}

RateAdapter::~RateAdapter() { release(); }

// The pointers are cleared because null also selects the unconverted path in gather() and play(),
// and because prepare() and the destructor may both come here.
void RateAdapter::release() {
    if (down_ != nullptr) speex_resampler_destroy(down_);
    if (up_ != nullptr) speex_resampler_destroy(up_);
    down_ = nullptr;
    up_ = nullptr;
}

unsigned long RateAdapter::lead_frames(unsigned device_rate, unsigned long period, unsigned long block) {
    // After cycle k the device has delivered k * period frames, k * period *
    // 10240 / rate at 10240 Hz, and wants as many back; the blocks are run as
    // soon as the input holds them. Where rates are converted, the input is
    // taken as a little late and the output as a little early.
    const long long slack = device_rate == static_cast<unsigned>(kStreamRate) ? 0 : kConverterSlack;
    const unsigned long long num = static_cast<unsigned long long>(period) * kStreamRate;
    long long lead = 0;
    // The pattern repeats at the latest after rate cycles; past 20000 cycles
    // any deficit has shown (blocks come at least every block / period cycles).
    const unsigned long long cycles = std::min<unsigned long long>(device_rate, 20000);
    for (unsigned long long k = 1; k <= cycles; ++k) {
        // Input is rounded down and demand up, so each cycle is judged at its worst. For 1200
        // frames at 48000 Hz and a block of 256, cycle 1 has 254 in, 258 wanted and no block done:
        // a deficit of 258. Cycle 2 has 510 in, 514 wanted and 256 produced, again 258, so the
        // lead is 258.
        const long long in = static_cast<long long>(k * num / device_rate) - slack;
        const long long wanted = static_cast<long long>((k * num + device_rate - 1) / device_rate) + slack;
        const long long produced = in > 0 ? in / static_cast<long long>(block) * static_cast<long long>(block) : 0;
        // The silence is laid down once, so it has to cover the largest deficit of all the cycles,
        // not their average.
        lead = std::max(lead, wanted - produced);
    }
    return static_cast<unsigned long>(lead);
}

// Only a converted stream asked for exactly kLowLatencyBlock gets another block size. The block
// callback then sees that size, not the one asked for.
unsigned long RateAdapter::block_for(unsigned device_rate, unsigned long asked) {
    const bool converts = device_rate != static_cast<unsigned>(kStreamRate);
    return converts && asked == static_cast<unsigned long>(kLowLatencyBlock)
               ? static_cast<unsigned long>(kConvertedLowLatencyBlock)
               : asked;
}

bool RateAdapter::prepare(unsigned device_rate, unsigned long max_period, unsigned long period,
                          unsigned long block, std::string& error) {
    // Frees the converters and later reallocates the buffers that process() uses, so no callback
    // may be running during prepare().
    release();
    if (device_rate == 0 || max_period == 0 || block == 0 || period > max_period) {
        error = "the stream's rate or period is not usable";
        return false;
    }
    device_rate_ = device_rate;
    max_period_ = max_period;
    block = block_for(device_rate, block);
    block_ = block;
    if (device_rate != static_cast<unsigned>(kStreamRate)) {
        int failure = 0;
        down_ = speex_resampler_init(kChannels, device_rate, kStreamRate, kQuality, &failure);
        // up_ is created only after down_ succeeded, so the test of up_ alone catches a failure of
        // either. failure keeps the code for the message after release().
        if (down_ != nullptr) up_ = speex_resampler_init(kChannels, kStreamRate, device_rate, kQuality, &failure);
        if (up_ == nullptr) {
            release();
            error = std::string("the rate converter cannot be set up: ") + speex_resampler_strerror(failure);
            return false;
        }
    }
    const unsigned long most = program_frames(device_rate, max_period);
    // Holds the unfinished block left by one cycle plus what the largest period adds.
    gathered_.assign((block + most) * kChannels, 0);
    ring_frames_ = 2 * block + 3 * most + 8;
    ring_.assign(ring_frames_ * kChannels, 0);
    block_out_.assign(block * kChannels, 0);
    for (int c = 0; c < kChannels; ++c) {
        converted_[c].assign(most + 8, 0.0f);
        to_convert_[c].assign(most + 8, 0.0f);
    }
    return set_period(period);
}

// Also called from process() inside the audio callback, so it works within the sizes prepare()
// allocated and allocates nothing. Gathered input and queued output are discarded, which makes a
// change of period a break in the sound.
bool RateAdapter::set_period(unsigned long period) {
    if (period == 0 || period > max_period_) return false;
    period_ = period;
    gathered_frames_ = 0;
    ring_read_ = 0;
    // Capped so that the silence, written from the ring's start, cannot pass its end.
    const unsigned long lead = std::min(lead_frames(device_rate_, period, block_), ring_frames_);
    std::fill(ring_.begin(), ring_.begin() + static_cast<long>(lead * kChannels), int16_t{0});
    ring_fill_ = lead;
    lead_.store(lead, std::memory_order_relaxed);
    if (down_ != nullptr) {
        // Clears the filters' history, so that sound from before the restart does not run into the
        // new silence.
        speex_resampler_reset_mem(down_);
        speex_resampler_reset_mem(up_);
    }
    return true;
}

double RateAdapter::latency() const {
    double seconds = static_cast<double>(lead_.load(std::memory_order_relaxed)) / kStreamRate;
    if (down_ != nullptr) {
        // Each converter reports its delay in frames of its own output: program frames for down_,
        // device frames for up_, hence the two divisors. A lead of 258 alone is 25.2 ms.
        seconds += static_cast<double>(speex_resampler_get_output_latency(down_)) / kStreamRate;
        seconds += static_cast<double>(speex_resampler_get_output_latency(up_)) / device_rate_;
    }
    return seconds;
}

void RateAdapter::gather(const float* const input[kChannels], unsigned long frames) {
    const unsigned long room = gathered_.size() / kChannels - gathered_frames_;
    int16_t* to = gathered_.data() + gathered_frames_ * kChannels;
    if (down_ == nullptr) {
        const unsigned long n = std::min(frames, room);
        for (unsigned long f = 0; f < n; ++f)
            for (int c = 0; c < kChannels; ++c) to[f * kChannels + c] = to_int16(input[c][f]);
        gathered_frames_ += n;
        return;
    }
    spx_uint32_t made = 0;
    for (int c = 0; c < kChannels; ++c) {
        // The converter overwrites both lengths with what it consumed and produced, so each
        // channel starts from fresh values. out_len is capped by room, which keeps the copy below
        // inside gathered_.
        spx_uint32_t in_len = static_cast<spx_uint32_t>(frames);
        spx_uint32_t out_len = static_cast<spx_uint32_t>(std::min<unsigned long>(room, converted_[c].size()));
        speex_resampler_process_float(down_, static_cast<spx_uint32_t>(c), input[c], &in_len, converted_[c].data(),
                                      &out_len);
        made = out_len;  // the same for both channels: they share the converter's phase
    }
    for (spx_uint32_t f = 0; f < made; ++f)
        for (int c = 0; c < kChannels; ++c) to[f * kChannels + c] = to_int16(converted_[c][f]);
    gathered_frames_ += made;
}

// A call may run no block, one or several: with blocks of 256, periods of 128 complete one every
// second call and periods of 512 complete two each. A nonzero result ends the loop after that
// block's output has been stored, and its remaining input stays gathered.
int RateAdapter::run_blocks(const BlockCallback& callback, StreamHealth& health) {
    int result = 0;
    unsigned long used = 0;
    while (gathered_frames_ - used >= block_) {
        result = run_block(callback, gathered_.data() + used * kChannels, block_out_.data(), block_, &health);
        used += block_;
        // Into the ring; it has room for more than the blocks of any period.
        for (unsigned long f = 0; f < block_; ++f) {
            // Wraps at the ring's end: with 1294 frames, read position 1200 and fill 90, frame 10
            // of the block lands at 1300 % 1294 = 6.
            const unsigned long at = (ring_read_ + ring_fill_ + f) % ring_frames_;
            for (int c = 0; c < kChannels; ++c) ring_[at * kChannels + c] = block_out_[f * kChannels + c];
        }
        ring_fill_ = std::min(ring_fill_ + block_, ring_frames_);
        if (result != 0) break;
    }
    if (used > 0) {
        gathered_frames_ -= used;
        // Of 600 gathered frames two blocks of 256 leave 88 to move to the front. If the first
        // block ended the loop, 344 frames move down by 256 and the ranges overlap, so memcpy
        // would not do.
        std::memmove(gathered_.data(), gathered_.data() + used * kChannels,
                     gathered_frames_ * kChannels * sizeof(int16_t));
    }
    return result;
}

void RateAdapter::play(float* const output[kChannels], unsigned long frames, StreamHealth& health) {
    unsigned long played = 0;
    if (up_ == nullptr) {
        played = std::min(frames, ring_fill_);
        for (unsigned long f = 0; f < played; ++f) {
            const unsigned long at = (ring_read_ + f) % ring_frames_;
            for (int c = 0; c < kChannels; ++c) output[c][f] = to_float(ring_[at * kChannels + c]);
        }
        ring_read_ = (ring_read_ + played) % ring_frames_;
        ring_fill_ -= played;
    } else {
        // Offers the converter slightly more than the period should need, because its phase
        // changes the exact number from call to call.
        const unsigned long offered = std::min({ring_fill_, program_frames(device_rate_, frames),
                                                static_cast<unsigned long>(to_convert_[0].size())});
        for (unsigned long f = 0; f < offered; ++f) {
            const unsigned long at = (ring_read_ + f) % ring_frames_;
            for (int c = 0; c < kChannels; ++c) to_convert_[c][f] = to_float(ring_[at * kChannels + c]);
        }
        spx_uint32_t taken = 0;
        for (int c = 0; c < kChannels; ++c) {
            spx_uint32_t in_len = static_cast<spx_uint32_t>(offered);
            spx_uint32_t out_len = static_cast<spx_uint32_t>(frames);
            speex_resampler_process_float(up_, static_cast<spx_uint32_t>(c), to_convert_[c].data(), &in_len,
                                          output[c], &out_len);
            taken = in_len;
            played = out_len;
        }
        // The ring advances by what the converter consumed, not by what was offered, so frames
        // left over are offered again next time.
        ring_read_ = (ring_read_ + taken) % ring_frames_;
        ring_fill_ -= std::min<unsigned long>(taken, ring_fill_);
    }
    if (played < frames) {
        // Nothing stale is played again: what is missing is silence, counted.
        for (int c = 0; c < kChannels; ++c) std::fill(output[c] + played, output[c] + frames, 0.0f);
        // A short period counts once in each counter, however many frames are missing.
        health.dropouts.fetch_add(1, std::memory_order_relaxed);
        health.late.fetch_add(1, std::memory_order_relaxed);
    }
}

int RateAdapter::process(const float* const input[kChannels], float* const output[kChannels], unsigned long frames,
                         const BlockCallback& callback, StreamHealth& health) {
    // A new period length restarts the adapter with a lead to match. A length it refuses gives
    // silence and returns 0 so the stream goes on; period_ is then unchanged, and the next period
    // of the old length continues where the last one ended.
    if (frames != period_ && !set_period(frames)) {
        for (int c = 0; c < kChannels; ++c) std::fill(output[c], output[c] + frames, 0.0f);
        health.dropouts.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // The order matters: lead_frames() counts a block completed by this period's input as
    // available to this period's output, so playing first would need a longer lead.
    gather(input, frames);
    const int result = run_blocks(callback, health);
    // Runs even after a nonzero result, since the device still expects a filled buffer.
    play(output, frames, health);
    return result;
}

}  // namespace vortane
