// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/engine.h"

namespace vortane {

// Small blocks fill the analysis exactly and match the stream's buffer.
static_assert(kSmallBlock == kLowLatencyBlock, "the path's small block is the stream's low-latency block");

namespace {
int run_block(const int16_t* input, int16_t* output, unsigned long frames, void* path) {
    return audio_callback(input, output, frames, *static_cast<SignalPath*>(path));
}
}  // namespace

BlockCallback block_callback(SignalPath& path) { return BlockCallback{run_block, &path}; }

}  // namespace vortane
