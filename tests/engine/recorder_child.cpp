// SPDX-License-Identifier: GPL-3.0-or-later
// A program that records the known pattern until a signal ends it, as the
// window does: the audio side offers a block every few milliseconds and
// signals that ask it to end finish the recording first. Prints "recording"
// once 20 blocks are in the file. Usage: recorder_child FILE flac|wav
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/finish_recordings_on_signal.h"
#include "engine/recorder.h"
#include "tests/engine/recording_pattern.h"

int main(int argc, char** argv) {
    using namespace vortane;
    if (argc != 3) return 2;
    finish_recordings_on_signal();
    Recorder recorder;
    recorder.start(argv[1], std::string(argv[2]) == "wav" ? RecordFormat::wav : RecordFormat::flac, true, 48000);
    test::PatternBlock block;
    bool told = false;
    for (int64_t n = 0;; n += kBlockLength) {
        block.fill(n);
        recorder.offer(block.heard.data(), block.input.data(), kRightChannel, kBlockLength);
        ::usleep(4000);
        if (!told && recorder.frames_written() >= 20 * kBlockLength) {
            std::puts("recording");
            std::fflush(stdout);
            told = true;
        }
    }
}
